// The dialog resources' layout facts, which the views follow without
// checking them: rows, group boxes, captions and spin buddies must name
// controls that exist and sit where a view can put them.
#include "engine/dialogs/dialog_templates.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kv::test {
namespace {

using K = ControlKind;

struct Named {
  const char* name;
  const DialogTemplate& (*get)();
  bool hasButtonRow;  // dialogs end with OK/Cancel; property pages do not
};

const Named kTemplates[] = {
    {"encrypt passphrase", encryptPassphraseTemplate, true},
    {"decrypt passphrase", decryptPassphraseTemplate, true},
    {"encrypt user key", encryptUserKeyTemplate, true},
    {"decrypt user key", decryptUserKeyTemplate, true},
    {"Encryption page", methodsPageTemplate, false},
    {"General page", advancedPageTemplate, false},
    {"find key", findKeyTemplate, true},
};

const ControlTemplate* find(const DialogTemplate& t, int id) {
  for (const ControlTemplate& c : t.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

TEST(DialogTemplates, LayoutFactsNameControlsThatExistWhereAViewCanPlaceThem) {
  for (const Named& named : kTemplates) {
    SCOPED_TRACE(named.name);
    const DialogTemplate& t = named.get();
    ASSERT_FALSE(t.controls.empty());
    EXPECT_FALSE(t.controls.front().sameRow);

    std::set<int> ids;
    bool insideBox = false;  // a group box's rows have begun
    int defaultButtons = 0;
    for (size_t i = 0; i < t.controls.size(); ++i) {
      const ControlTemplate& c = t.controls[i];
      SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(c.id));
      if (c.id != 0) {
        EXPECT_TRUE(ids.insert(c.id).second) << "duplicate id";
      }

      if (c.kind == K::GroupBox) {
        EXPECT_FALSE(c.sameRow) << "a group box starts its own row";
        EXPECT_FALSE(c.inGroupBox) << "group boxes do not nest";
        insideBox = true;
      } else if (c.inGroupBox) {
        EXPECT_TRUE(insideBox) << "in a group box without one before it";
      } else {
        insideBox = false;
      }
      if (c.sameRow) {
        EXPECT_EQ(c.inGroupBox, t.controls[i - 1].inGroupBox) << "a row lies across a group box's edge";
      }

      if (c.kind == K::Spin) {
        ASSERT_GT(i, 0u);
        EXPECT_TRUE(c.sameRow);
        EXPECT_EQ(t.controls[i - 1].id, c.buddy) << "a spin follows the edit it drives";
        EXPECT_EQ(t.controls[i - 1].kind, K::Edit);
      }
      if (c.labelFor != 0) {
        EXPECT_EQ(c.kind, K::Label);
        const ControlTemplate* target = find(t, c.labelFor);
        ASSERT_NE(target, nullptr) << "caption of a missing control";
        EXPECT_NE(target, &c);
        // On its row or on the row above it, right before it in tab order.
        EXPECT_TRUE(i + 1 < t.controls.size() && &t.controls[i + 1] == target)
            << "a caption stands right before what it names";
      }
      if (c.kind == K::DefaultButton) ++defaultButtons;
    }
    EXPECT_EQ(defaultButtons, named.hasButtonRow ? 1 : 0);

    if (named.hasButtonRow) {
      // The last row is the dialog's button row: OK first, Cancel in it.
      size_t rowStart = t.controls.size() - 1;
      while (rowStart > 0 && t.controls[rowStart].sameRow) --rowStart;
      EXPECT_EQ(t.controls[rowStart].kind, K::DefaultButton);
      EXPECT_EQ(t.controls[rowStart].id, IDOK);
      bool cancel = false;
      for (size_t i = rowStart; i < t.controls.size(); ++i) {
        EXPECT_TRUE(t.controls[i].kind == K::PushButton || t.controls[i].kind == K::DefaultButton);
        cancel = cancel || t.controls[i].id == IDCANCEL;
      }
      EXPECT_TRUE(cancel);
    }
  }
}

}  // namespace
}  // namespace kv::test
