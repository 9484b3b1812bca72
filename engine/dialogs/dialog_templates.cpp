#include "engine/dialogs/dialog_templates.h"

namespace kv {
namespace {

using K = ControlKind;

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
ControlTemplate lowerCaseEdit(int id) {
  ControlTemplate c{id, K::Edit, ""};
  c.lowerCase = true;
  return c;
}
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
ControlTemplate startsGroup(ControlTemplate c) {
  c.groupStart = true;
  return c;
}
ControlTemplate limitedEdit(int id, int limit) {
  ControlTemplate c{id, K::Edit, ""};
  c.lengthLimit = limit;
  return c;
}
ControlTemplate hexEditor(int id) { return {id, K::HexEditor, ""}; }

}  // namespace

const DialogTemplate& encryptPassphraseTemplate() {
  static const DialogTemplate t{140,
                                "Korvessan Encrypt with passphrase",
                                202,
                                87,
                                {label("File to encrypt:"), readOnlyEdit(1001), label("Enter passphrase:"),
                                 passwordEdit(1002), label("Verify passphrase:"), passwordEdit(1003),
                                 okButton(), button(1000, "Preferences..."), cancelButton()}};
  return t;
}

const DialogTemplate& decryptPassphraseTemplate() {
  static const DialogTemplate t{142,
                                "Korvessan Decrypt with passphrase",
                                163,
                                90,
                                {label("File to decrypt:"), readOnlyEdit(1001), label("Enter password:"),
                                 passwordEdit(1002), okButton(), cancelButton()}};
  return t;
}

const DialogTemplate& encryptUserKeyTemplate() {
  static const DialogTemplate t{143,
                                "Korvessan Encrypt with user key",
                                186,
                                242,
                                {label("Current cipher:", 1046),
                                 readOnlyEdit(1044),
                                 label("Current mode:", 1047),
                                 readOnlyEdit(1045),
                                 label("Max. key size:", 1048),
                                 readOnlyEdit(1050),
                                 label("Set key size in bytes:"),
                                 digitsEdit(1080),
                                 spin(1081, 1080),
                                 hexEditor(1041),
                                 label("Initial vector 8 bytes:", 1049),
                                 hexEditor(1042),
                                 button(1056, "Generate"),
                                 button(1060, "Save..."),
                                 button(1061, "Read..."),
                                 label("Key ID:"),
                                 label("", 1010),
                                 button(1020, "New ID"),
                                 checkBox(1012, "Save key ID with file."),
                                 label("Output directory:"),
                                 readOnlyEdit(1078),
                                 button(1084, "..."),
                                 label("Output file:"),
                                 lowerCaseEdit(1011),
                                 button(1079, "..."),
                                 okButton(),
                                 cancelButton()}};
  return t;
}

const DialogTemplate& decryptUserKeyTemplate() {
  static const DialogTemplate t{
      144,
      "Korvessan Decrypt with user key",
      180,
      204,
      {label("File encrypted with:", 1046), readOnlyEdit(1044), label("File encrypted in mode:", 1047),
       readOnlyEdit(1045), label("Key", 1048), readOnlyEdit(1050), label("Set key size in bytes:"),
       edit(1072), spin(1071, 1072), hexEditor(1041), label("Initial vector 8 bytes:", 1049), hexEditor(1042),
       button(1061, "Read..."), button(1013, "Find..."), label("", 1019), okButton(), cancelButton()}};
  return t;
}

const DialogTemplate& methodsPageTemplate() {
  static const DialogTemplate t{
      145,
      "Encryption",
      186,
      181,
      {group("Encrypt with:"), radio(1018, "Blowfish", true), radio(1019, "CAST-128"), radio(1014, "GOST"),
       radio(1020, "IDEA"), radio(1055, "RC-5"), group("Encryption mode", 1022),
       radio(1023, "Electronic Codebook", true), radio(1024, "Cipher Block Chaining"),
       radio(1026, "Cipher Feedback"), radio(1025, "Output Feedback"),
       startsGroup(label("Output directory:")), readOnlyEdit(1078), button(1084, "..."),
       label("Output file:"), lowerCaseEdit(1011), button(1079, "..."),
       checkBox(1021, "Wipe original file after encryption")}};
  return t;
}

const DialogTemplate& advancedPageTemplate() {
  static const DialogTemplate t{
      146,
      "General",
      186,
      177,
      {label("Number of wiping rounds"), limitedEdit(1076, 2), spin(1077, 1076),
       label("Rounds of \"mashing\"  user key"), digitsEdit(1073, 4), spin(1074, 1073),
       checkBox(1075, "Always overwrite output files with the same name."),
       checkBox(1027, "Obscure passphrase with asterisks."), group(""),
       radio(1005, "Compress all files before encryption.", true),
       radio(1007, "Compress only compressable files."), radio(1006, "Don't compress.")}};
  return t;
}

const DialogTemplate& findKeyTemplate() {
  static const DialogTemplate t{150,
                                "Find key",
                                216,
                                85,
                                {label("File to decrypt:"), label("", 1014), label("Find key in directory:"),
                                 edit(1017), button(1016, "..."), okButton(), cancelButton()}};
  return t;
}

}  // namespace kv
