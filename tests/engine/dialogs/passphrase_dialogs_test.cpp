/*
 * Tests the passphrase dialogs by running each one against a ScriptedHost. Each case builds the
 * dialog over a fresh KeyMaterial and JobSettings, queues a script that reads and drives the
 * controls, runs DoModal, and then checks what was written back and which messages the host was
 * asked to show. Stored settings (wipe, obscure) are written to the current-user registry under a
 * ScopedConfigHome, so each case starts from its own values. The encryption dialog proposes the
 * output location in its constructor, before DoModal runs. The decryption dialog is checked for
 * masking and for accepting an empty passphrase.
 */
#include "engine/dialogs/passphrase_dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/dialogs/options_page.h"
#include "engine/dialogs/user_key_dialogs.h"
#include "engine/dialogs/wipe_notice.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/settings/settings.h"
#include "platform/registry.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace kv::test {
namespace {

using D = EncryptPassphraseDialog;

// A fresh key store and a job built with method 2 for each case, so nothing written back by one
// dialog is seen by the next.
struct Records {
  KeyMaterial keys;
  JobSettings job{2};
};

// Stores the obscure setting as a one-byte binary value. The ASSERT sits in a void helper, so a
// failed write returns only from the helper and the calling test goes on.
void storeObscure(uint8_t value) {
  RegValue v;
  v.type = RegType::Binary;
  v.data = {value};
  ASSERT_EQ(registrySetValue(Hive::CurrentUser, setting::kKeyPath, setting::kObscure, v, true),
            RegStatus::Ok);
}

TEST(EncryptPassphraseDialog, ProposesTheOutputAndShowsTheFile) {
  const struct {
    std::string path;
    int count;
    std::string fileBox, outputName, outputDir;
  } cases[] = {
      // The name keeps its case, as Linux keeps it, and loses only a real
      // extension.
      {"/docs/Report.TXT", 1, "Report.TXT", "Report.kvp", "/docs/"},
      {"/docs/Report.TXT", 5, "5 files to encrypt", "Report.kvp", "/docs/"},
      {"/a.b/Archive.Tar.GZ", 1, "Archive.Tar.GZ", "Archive.Tar.kvp", "/a.b/"},
      {"/docs/README", 1, "README", "README.kvp", "/docs/"},
      {"/home/u/.profile", 1, ".profile", ".profile.kvp", "/home/u/"},
  };
  // The output name and directory are checked right after construction, before DoModal. In
  // "/a.b/Archive.Tar.GZ" only ".GZ" is replaced, giving "Archive.Tar.kvp", and the dot in "/a.b/"
  // is not taken for an extension. ".profile" counts as having no extension, so ".kvp" is
  // appended.
  for (const auto& c : cases) {
    Records r;
    D dialog(0, &r.keys, &r.job, c.path, c.count);
    EXPECT_EQ(r.job.outputName, c.outputName) << c.path;
    EXPECT_EQ(r.job.outputDir, c.outputDir) << c.path;
    ScriptedHost host;
    host.queueDialog([&](ScriptedDialog& d) {
      // With a count of 5 the box shows the count phrase instead of the name, and the box is
      // read-only in every case.
      EXPECT_EQ(d.text(D::kFileBox), c.fileBox);
      EXPECT_TRUE(d.control(D::kFileBox).readOnly);
      d.click(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(host), IDCANCEL);
  }
}

// Both encryption dialogs say in a line of their own when the originals
// will be wiped: by the setting, or by the run's own choice.
TEST(EncryptPassphraseDialog, BothEncryptionDialogsSayWhenTheOriginalsWillBeWiped) {
  const struct {
    uint8_t setting;
    std::optional<uint8_t> runsOwn;
    bool told;
  } cases[] = {{0, std::nullopt, false}, {1, std::nullopt, true}, {1, 0, false}, {0, 1, true}};
  for (const auto& c : cases) {
    ScopedConfigHome config;
    RegValue v;
    v.type = RegType::Binary;
    v.data = {c.setting};
    ASSERT_EQ(registrySetValue(Hive::CurrentUser, setting::kKeyPath, setting::kWipe, v, true), RegStatus::Ok);
    // The same case runs on both encryption dialogs, held through their common DialogModel base.
    for (bool userKey : {false, true}) {
      Records r;
      r.job.wipeOverride = c.runsOwn;
      std::unique_ptr<DialogModel> dialog;
      if (userKey) {
        dialog = std::make_unique<EncryptUserKeyDialog>(0, &r.keys, &r.job, "/docs/a.txt", 1);
      } else {
        dialog = std::make_unique<D>(0, &r.keys, &r.job, "/docs/a.txt", 1);
      }
      ScriptedHost host;
      host.queueDialog([&](ScriptedDialog& d) {
        EXPECT_EQ(d.control(kWipeNoticeLine).visible, c.told) << int(c.setting) << userKey;
        EXPECT_EQ(d.text(kWipeNoticeLine), c.told ? kWipeNoticeText : "") << int(c.setting) << userKey;
        d.click(IDCANCEL);
      });
      EXPECT_EQ(dialog->DoModal(host), IDCANCEL);
    }
  }
}

TEST(EncryptPassphraseDialog, ValidatesBeforeClosing) {
  ScopedConfigHome config;
  Records r;
  // The dialog has a non-zero owner handle here.
  D dialog(0x9, &r.keys, &r.job, "/t/x.txt", 1);
  ScriptedHost host;
  host.queueDialog([](ScriptedDialog& d) {
    // The passphrase box holds the focus when the dialog opens.
    EXPECT_EQ(d.focus(), D::kPassphraseBox);
    // Each refused OK shows one message and leaves the dialog open. The comparison is
    // case-sensitive, so "Secret" against "secret" is refused.
    d.click(IDOK);  // both empty
    EXPECT_FALSE(d.ended());
    d.type(D::kPassphraseBox, "Secret");
    d.type(D::kVerifyBox, "secret");
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
    EXPECT_EQ(d.text(D::kVerifyBox), "secret");  // boxes keep their contents
    d.type(D::kVerifyBox, "Secret");
    d.click(IDOK);
    EXPECT_TRUE(d.ended());
  });
  EXPECT_EQ(dialog.DoModal(host), IDOK);
  EXPECT_EQ(dialog.passphrase(), "Secret");
  // Exactly two messages: the empty-passphrase prompt with no icon, then the mismatch with a
  // warning icon.
  const auto messages = host.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "Please, enter your password.");
  EXPECT_EQ(messages[0].icon, MessageIcon::None);
  EXPECT_EQ(messages[0].caption, "Korvessan");
  EXPECT_EQ(messages[1].text, "Wrong verify passphrase. Try again.");
  EXPECT_EQ(messages[1].icon, MessageIcon::Warning);
}

TEST(EncryptPassphraseDialog, ObscureSettingAndLengthLimit) {
  for (int obscure : {0, 1}) {
    ScopedConfigHome config;
    storeObscure(static_cast<uint8_t>(obscure));
    Records r;
    D dialog(0, &r.keys, &r.job, "/t/x.txt", 1);
    ScriptedHost host;
    host.queueDialog([obscure](ScriptedDialog& d) {
      // Both boxes mask only when the stored value is 1. Each box cuts typed text to 1024
      // characters, so 1025 typed leaves 1024. Both boxes then hold the same text, which lets OK
      // close the dialog.
      for (int box : {D::kPassphraseBox, D::kVerifyBox}) {
        EXPECT_EQ(d.control(box).password, obscure == 1);
        d.type(box, std::string(1025, 'p'));
        EXPECT_EQ(d.text(box).size(), 1024u);
      }
      d.click(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(host), IDOK);
  }
  // The decryption dialog masks always and accepts an empty passphrase.
  ScopedConfigHome config;
  // Obscure is stored as off, yet the box below is still masked.
  storeObscure(0);
  Records r;
  DecryptPassphraseDialog dialog(0, &r.keys, &r.job, "/t/A File.kvp");
  ScriptedHost host;
  host.queueDialog([](ScriptedDialog& d) {
    EXPECT_TRUE(d.control(DecryptPassphraseDialog::kPasswordBox).password);
    EXPECT_EQ(d.text(DecryptPassphraseDialog::kFileBox), "/t/A File.kvp");
    d.click(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(host), IDOK);
  // An empty passphrase is accepted without any message.
  EXPECT_EQ(dialog.passphrase(), "");
  EXPECT_TRUE(host.messages().empty());
}

TEST(EncryptPassphraseDialog, PreferencesReplaceTheOutputWhicheverButtonClosesThem) {
  // The same script is run once with the sheet closed by Cancel and once by OK.
  for (bool ok : {false, true}) {
    ScopedConfigHome config;
    Records r;
    D dialog(0x5, &r.keys, &r.job, "/docs/Report.TXT", 1);
    ScriptedHost host;
    // This folder answer is consumed by the Browse click on the sheet's first page.
    host.queueFolder("/elsewhere");
    host.queueDialog([](ScriptedDialog& d) {
      // Preferences opens the sheet, which takes the next queued script. Cancel then closes the
      // encryption dialog itself.
      d.click(D::kPreferences);
      d.click(IDCANCEL);
    });
    host.queueSheet([ok](ScriptedSheet& s) {
      auto page = s.page(0);
      EXPECT_EQ(page.text(DialogMethods::kOutputFileBox), "Report.kvp");
      page.click(DialogMethods::kBrowseDir);
      page.type(DialogMethods::kOutputFileBox, "Typed.kvp");
      ok ? (void)s.ok() : s.cancel();
    });
    // The dialog's result is not checked: only what the sheet left in the job counts here.
    dialog.DoModal(host);
    EXPECT_EQ(r.job.outputDir, "/elsewhere/");
    // What was typed counts only when the sheet was closed with OK.
    EXPECT_EQ(r.job.outputName, ok ? "Typed.kvp" : "Report.kvp");
  }
}

}  // namespace
}  // namespace kv::test
