/*
 * Builds the engine's dialog and property-page templates. Small factory functions make single
 * controls by kind, and the Rows builder sets each control's sameRow and inGroupBox flags from the
 * rows and boxes it is given. Each template function builds its template into a function-local
 * static on first call and then returns that same object by reference. Controls appear in tab
 * order, row by row.
 */
#include "engine/dialogs/dialog_templates.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace kv {
namespace {

using K = ControlKind;

// Aggregate initialisation fills id, kind and text; every other field keeps its default.
ControlTemplate label(const char* text, int id = 0) { return {id, K::Label, text}; }
ControlTemplate edit(int id) { return {id, K::Edit, ""}; }
ControlTemplate readOnlyEdit(int id) {
  ControlTemplate c{id, K::Edit, ""};
  c.readOnly = true;
  return c;
}
ControlTemplate passwordEdit(int id) {
  ControlTemplate c{id, K::Edit, ""};
  c.password = true;
  return c;
}
// A limit of 0 leaves the edit at the control's default length.
ControlTemplate digitsEdit(int id, int limit = 0) {
  ControlTemplate c{id, K::Edit, ""};
  c.digitsOnly = true;
  c.lengthLimit = limit;
  return c;
}
ControlTemplate spin(int id, int buddy) {
  ControlTemplate c{id, K::Spin, ""};
  c.buddy = buddy;
  return c;
}
ControlTemplate button(int id, const char* text) { return {id, K::PushButton, text}; }
// The OK button gets identifier 1 and is the default button.
ControlTemplate okButton() { return {IDOK, K::DefaultButton, "OK"}; }
ControlTemplate cancelButton() { return {IDCANCEL, K::PushButton, "Cancel"}; }
ControlTemplate checkBox(int id, const char* text) { return {id, K::CheckBox, text}; }
ControlTemplate radio(int id, const char* text, bool first = false) {
  ControlTemplate c{id, K::RadioButton, text};
  c.groupStart = first;
  return c;
}
ControlTemplate group(const char* text, int id = 0) {
  ControlTemplate c{id, K::GroupBox, text};
  c.groupStart = true;
  return c;
}
// Marks the control as the start of a new group, so it does not join the radio group just before
// it.
ControlTemplate startsGroup(ControlTemplate c) {
  c.groupStart = true;
  return c;
}
ControlTemplate limitedEdit(int id, int limit) {
  ControlTemplate c{id, K::Edit, ""};
  c.lengthLimit = limit;
  return c;
}
// A label that shows values of up to `characters` characters.
ControlTemplate valueLabel(int id, int characters) {
  ControlTemplate c{id, K::Label, ""};
  c.lengthLimit = characters;
  return c;
}
ControlTemplate hexEditor(int id) { return {id, K::HexEditor, ""}; }
// A label that names the control `target`.
ControlTemplate captionOf(int target, const char* text, int id = 0) {
  ControlTemplate c{id, K::Label, text};
  c.labelFor = target;
  return c;
}

// Collects a template's controls row by row.
class Rows {
 public:
  // The first control starts the row and the rest are sameRow. Example: row({a, b, c}) leaves
  // a.sameRow false and sets b and c true. Each control is copied because initializer_list
  // elements are const.
  Rows& row(std::initializer_list<ControlTemplate> controls) {
    bool first = true;
    for (ControlTemplate c : controls) {
      c.sameRow = !first;
      c.inGroupBox = inBox_;
      controls_.push_back(std::move(c));
      first = false;
    }
    return *this;
  }
  // The group box on a row of its own; the rows up to endBox() sit in it.
  Rows& box(ControlTemplate groupBox) {
    // The group box is never inside a box itself, so box() right after an open box closes the
    // earlier one, as methodsPageTemplate does.
    inBox_ = false;
    row({std::move(groupBox)});
    inBox_ = true;
    return *this;
  }
  Rows& endBox() {
    inBox_ = false;
    return *this;
  }
  // Moves the controls out; it is called last, once per builder.
  std::vector<ControlTemplate> take() { return std::move(controls_); }

 private:
  std::vector<ControlTemplate> controls_;
  bool inBox_ = false;
};

}  // namespace

const DialogTemplate& encryptPassphraseTemplate() {
  // Built once on first use; the width and height are in dialog units.
  static const DialogTemplate t{140, "Korvessan Encrypt with passphrase", 202, 87,
                                Rows()
                                    .row({captionOf(1001, "File to encrypt:"), readOnlyEdit(1001)})
                                    .row({captionOf(1002, "Enter passphrase:"), passwordEdit(1002)})
                                    .row({captionOf(1003, "Verify passphrase:"), passwordEdit(1003)})
                                    .row({valueLabel(1090, 60)})
                                    .row({okButton(), button(1000, "Preferences..."), cancelButton()})
                                    .take()};
  return t;
}

const DialogTemplate& decryptPassphraseTemplate() {
  static const DialogTemplate t{142, "Korvessan Decrypt with passphrase", 163, 90,
                                Rows()
                                    .row({captionOf(1001, "File to decrypt:"), readOnlyEdit(1001)})
                                    .row({captionOf(1002, "Enter password:"), passwordEdit(1002)})
                                    .row({okButton(), cancelButton()})
                                    .take()};
  return t;
}

const DialogTemplate& encryptUserKeyTemplate() {
  static const DialogTemplate t{
      143, "Korvessan Encrypt with user key", 186, 242,
      Rows()
          .row({captionOf(1044, "Current cipher:", 1046), readOnlyEdit(1044)})
          .row({captionOf(1045, "Current mode:", 1047), readOnlyEdit(1045)})
          .row({captionOf(1050, "Max. key size:", 1048), readOnlyEdit(1050)})
          .row({captionOf(1080, "Set key size in bytes:"), digitsEdit(1080), spin(1081, 1080)})
          .row({hexEditor(1041)})
          .row({captionOf(1042, "Initial vector 8 bytes:", 1049)})
          .row({hexEditor(1042)})
          .row({button(1056, "Generate"), button(1060, "Save..."), button(1061, "Read...")})
          .row({captionOf(1010, "Key ID:"), valueLabel(1010, 32), button(1020, "New ID")})
          .row({checkBox(1012, "Save key ID with file.")})
          .row({captionOf(1078, "Output directory:"), readOnlyEdit(1078), button(1084, "...")})
          .row({captionOf(1011, "Output file:"), edit(1011), button(1079, "...")})
          .row({valueLabel(1090, 60)})
          .row({okButton(), cancelButton()})
          .take()};
  return t;
}

const DialogTemplate& decryptUserKeyTemplate() {
  static const DialogTemplate t{
      144, "Korvessan Decrypt with user key", 180, 204,
      Rows()
          .row({captionOf(1044, "File encrypted with:", 1046), readOnlyEdit(1044)})
          .row({captionOf(1045, "File encrypted in mode:", 1047), readOnlyEdit(1045)})
          .row({captionOf(1050, "Key", 1048), readOnlyEdit(1050)})
          .row({captionOf(1072, "Set key size in bytes:"), edit(1072), spin(1071, 1072)})
          .row({hexEditor(1041)})
          .row({captionOf(1042, "Initial vector 8 bytes:", 1049)})
          .row({hexEditor(1042)})
          .row({label("", 1019), button(1061, "Read..."), button(1013, "Find...")})
          .row({okButton(), cancelButton()})
          .take()};
  return t;
}

const DialogTemplate& methodsPageTemplate() {
  static const DialogTemplate t{
      145, "Encryption", 186, 181,
      Rows()
          .box(group("Encrypt with:"))
          .row({radio(1018, "Blowfish", true)})
          .row({radio(1019, "CAST-128")})
          .row({radio(1014, "GOST")})
          .row({radio(1020, "IDEA")})
          .row({radio(1055, "RC-5")})
          .box(group("Encryption mode", 1022))
          .row({radio(1023, "Electronic Codebook", true)})
          .row({radio(1024, "Cipher Block Chaining")})
          .row({radio(1026, "Cipher Feedback")})
          .row({radio(1025, "Output Feedback")})
          .endBox()
          .row({startsGroup(captionOf(1078, "Output directory:")), readOnlyEdit(1078), button(1084, "...")})
          .row({captionOf(1011, "Output file:"), edit(1011), button(1079, "...")})
          .row({checkBox(1021, "Wipe original file after encryption")})
          .take()};
  return t;
}

const DialogTemplate& advancedPageTemplate() {
  static const DialogTemplate t{
      146, "General", 186, 177,
      Rows()
          .row({captionOf(1076, "Number of wiping rounds"), limitedEdit(1076, 2), spin(1077, 1076)})
          .row({captionOf(1073, "Rounds of \"mashing\"  user key"), digitsEdit(1073, 4), spin(1074, 1073)})
          .row({checkBox(1075, "Always overwrite output files with the same name.")})
          .row({checkBox(1027, "Obscure passphrase with asterisks.")})
          .box(group(""))
          .row({radio(1005, "Compress all files before encryption.", true)})
          .row({radio(1007, "Compress only compressable files.")})
          .row({radio(1006, "Don't compress.")})
          .endBox()
          .take()};
  return t;
}

const DialogTemplate& findKeyTemplate() {
  static const DialogTemplate t{
      150, "Find key", 216, 85,
      Rows()
          .row({captionOf(1014, "File to decrypt:"), label("", 1014)})
          .row({captionOf(1017, "Find key in directory:"), edit(1017), button(1016, "...")})
          .row({okButton(), cancelButton()})
          .take()};
  return t;
}

}  // namespace kv
