// The operation entry: dialogs, confirmation, notices and the file loop,
// driven through the scripted host.
#include "engine/proc/run_operation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "engine/dialogs/dialog_templates.h"
#include "engine/dialogs/find_key_dialog.h"
#include "engine/dialogs/options_page.h"
#include "engine/dialogs/passphrase_dialogs.h"
#include "engine/dialogs/user_key_dialogs.h"
#include "engine/job/job_settings.h"
#include "engine/ops/run_slot.h"
#include "engine/settings/settings.h"
#include "platform/registry.h"
#include "support/expected_messages.h"
#include "support/job_runner.h"
#include "support/temp_dir.h"

namespace kv::test {
namespace {

constexpr WindowRef kOwner = 0x42;

void typePassphrase(ScriptedHost& host, const std::string& passphrase) {
  host.queueDialog([passphrase](ScriptedDialog& d) {
    d.type(EncryptPassphraseDialog::kPassphraseBox, passphrase);
    d.type(EncryptPassphraseDialog::kVerifyBox, passphrase);
    d.click(IDOK);
  });
}

void typeDecryptPassphrase(ScriptedHost& host, const std::string& passphrase) {
  host.queueDialog([passphrase](ScriptedDialog& d) {
    d.type(DecryptPassphraseDialog::kPasswordBox, passphrase);
    d.click(IDOK);
  });
}

void cancelDialog(ScriptedHost& host) {
  host.queueDialog([](ScriptedDialog& d) { d.click(IDCANCEL); });
}

// A password-encrypted and a user-key-encrypted file of the same source.
struct EncryptedFixtures {
  TempDir dir;
  std::string source = dir.file("plain.txt");
  std::string passwordFile = dir.file("password.kvp");
  std::string userKeyFile = dir.file("userkey.kvp");
  EncryptedFixtures() {
    writeFile(source, Bytes{'h', 'e', 'l', 'l', 'o'});
    ScriptedHost host;
    JobRequest request;
    request.passphrase = "pw";
    request.outputName = "password.kvp";
    EXPECT_EQ(runJob(host, {source}, request), 0);
    request.op = 2;
    request.userKey = Bytes(56, 7);
    request.iv = Bytes(8, 1);
    request.outputName = "userkey.kvp";
    EXPECT_EQ(runJob(host, {source}, request), 0);
  }
};

TEST(RunOperation, CancelInEveryDialogReturnsTwoAndWritesNothing) {
  ScopedConfigHome config;
  EncryptedFixtures fx;
  const auto before = fx.dir.entries();
  const struct {
    int op;
    std::string first;
  } cases[] = {{0, fx.source}, {1, fx.passwordFile}, {2, fx.source}, {3, fx.userKeyFile}};
  for (const auto& c : cases) {
    ScriptedHost host;
    cancelDialog(host);
    EXPECT_EQ(RunOperation(host, {c.first}, c.op, kOwner), 2) << c.op;
    EXPECT_EQ(host.dialogsRun().size(), 1u) << c.op;
    EXPECT_FALSE(host.progress().created) << c.op;
    EXPECT_EQ(fx.dir.entries(), before) << c.op;
  }
  ScriptedHost host;
  host.queueAnswer(MessageAnswer::No);
  EXPECT_EQ(RunOperation(host, {fx.source}, 4, kOwner), 2);
  EXPECT_EQ(fx.dir.entries(), before);
  EXPECT_EQ(readFile(fx.source), (Bytes{'h', 'e', 'l', 'l', 'o'}));
}

TEST(RunOperation, PasswordDecryptionChecksOnlyTheFirstFile) {
  ScopedConfigHome config;
  EncryptedFixtures fx;
  // An empty list is refused without a dialog; a missing first file is
  // named with the reason.
  const std::string missing = fx.dir.file("missing.kvp");
  const struct {
    std::vector<std::string> files;
    std::string message;
  } refusedLists[] = {
      {{}, "This file is not encrypted with password."},
      {{missing}, test::fileBox("Cannot open the file: ", missing, "No such file or directory.", false)},
  };
  for (const auto& c : refusedLists) {
    ScriptedHost host;
    EXPECT_EQ(RunOperation(host, c.files, 1, kOwner), 0);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, c.message);
    EXPECT_EQ(host.messages()[0].owner, kOwner);
    EXPECT_TRUE(host.dialogsRun().empty());
  }
  {
    // A user-key file first (even with a password file after it) is
    // decrypted with the user-key dialog.
    ScriptedHost host;
    cancelDialog(host);
    EXPECT_EQ(RunOperation(host, {fx.userKeyFile, fx.passwordFile}, 1, kOwner), 2);
    EXPECT_EQ(host.dialogsRun(), std::vector<int>{decryptUserKeyTemplate().id});
    EXPECT_TRUE(host.messages().empty());
  }
  // A password file first proceeds; the user-key file after it is decided
  // by its own header.
  ScriptedHost host;
  host.defaultAnswer = MessageAnswer::Yes;
  typeDecryptPassphrase(host, "pw");
  std::remove(fx.source.c_str());
  EXPECT_EQ(RunOperation(host, {fx.passwordFile, fx.userKeyFile}, 1, kOwner), 0);
  EXPECT_EQ(readFile(fx.source), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(host.progress().fileRange, 2);
}

// A passphrase that does not open the file is told ("Invalid password.")
// and asked for again until it does; Cancel then ends without a word.
TEST(RunOperation, AWrongPassphraseIsAskedForAgain) {
  ScopedConfigHome config;
  EncryptedFixtures fx;
  std::remove(fx.source.c_str());
  ScriptedHost host;
  typeDecryptPassphrase(host, "wrong");
  typeDecryptPassphrase(host, "pw");
  EXPECT_EQ(RunOperation(host, {fx.passwordFile}, 1, kOwner), 0);
  EXPECT_EQ(host.dialogsRun(),
            (std::vector<int>{decryptPassphraseTemplate().id, decryptPassphraseTemplate().id}));
  EXPECT_EQ(messageTexts(host), std::vector<std::string>{namedNotice("Invalid password.", fx.passwordFile)});
  EXPECT_EQ(readFile(fx.source), (Bytes{'h', 'e', 'l', 'l', 'o'}));

  std::remove(fx.source.c_str());
  ScriptedHost cancelled;
  typeDecryptPassphrase(cancelled, "wrong");
  cancelDialog(cancelled);
  EXPECT_EQ(RunOperation(cancelled, {fx.passwordFile}, 1, kOwner), 0);
  EXPECT_EQ(cancelled.dialogsRun().size(), 2u);
  EXPECT_EQ(cancelled.messages().size(), 1u);
  EXPECT_FALSE(fileExists(fx.source));
}

// The wipe question names the count and up to five files, says that wiped
// files cannot be recovered, and answers No to Enter alone.
TEST(RunOperation, WipeConfirmationNamesTheCountAndTheFiles) {
  ScopedConfigHome config;
  TempDir dir;
  for (int count : {0, 1, 3, 7}) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
      files.push_back(dir.file("f" + std::to_string(i)));
      writeFile(files.back(), Bytes(100, 0xAA));
    }
    ScriptedHost host;
    host.queueAnswer(MessageAnswer::Yes);
    EXPECT_EQ(RunOperation(host, files, 4, kOwner), 0);
    const auto messages = host.messages();
    ASSERT_FALSE(messages.empty());
    std::string names;
    for (int i = 0; i < count && i < 5; ++i) names += "\n    f" + std::to_string(i);
    if (count > 5) names += "\n    and " + std::to_string(count - 5) + " more";
    EXPECT_EQ(messages[0].text, "Are you sure you want to wipe " + std::to_string(count) + " file(s)?\n" +
                                    names + "\n\nWiped files cannot be recovered.");
    EXPECT_EQ(messages[0].caption, "Korvessan Wipe");
    EXPECT_EQ(messages[0].buttons, MessageButtons::YesNoDefaultNo);
    EXPECT_EQ(messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages[0].owner, 0u);
    EXPECT_TRUE(host.progress().created);
    EXPECT_TRUE(host.progress().destroyed);
    for (const auto& f : files) EXPECT_FALSE(fileExists(f));
  }
}

TEST(RunOperation, EnableNoticeOnEveryWayOutDisableOnlyWithoutMainWindow) {
  ScopedConfigHome config;
  EncryptedFixtures fx;
  // Each way out: a cancelled dialog, a refused first file, a declined
  // wipe, the preferences sheet, and a run of the file loop (a wrong
  // passphrase, refused with a plain notice).
  const std::vector<std::function<int(ScriptedHost&)>> ways = {
      [&](ScriptedHost& h) {
        cancelDialog(h);
        return RunOperation(h, {fx.source}, 0, kOwner);
      },
      [&](ScriptedHost& h) { return RunOperation(h, {fx.userKeyFile}, 1, kOwner); },
      [&](ScriptedHost& h) {
        h.queueAnswer(MessageAnswer::No);
        return RunOperation(h, {fx.source}, 4, kOwner);
      },
      [&](ScriptedHost& h) {
        h.queueSheet([](ScriptedSheet& s) { s.cancel(); });
        return RunOperation(h, {}, 5, kOwner);
      },
      [&](ScriptedHost& h) {
        typeDecryptPassphrase(h, "wrong");
        return RunOperation(h, {fx.passwordFile}, 1, kOwner);
      },
  };
  for (bool mainWindow : {false, true}) {
    for (size_t i = 0; i < ways.size(); ++i) {
      ScriptedHost host;
      if (mainWindow) host.existingWindowTitles = {"Korvessan"};
      host.existingWindowTitles.push_back("Korvessan - other");
      ways[i](host);
      std::vector<std::pair<WindowRef, bool>> expected;
      if (!mainWindow) expected.emplace_back(kOwner, false);
      expected.emplace_back(kOwner, true);
      EXPECT_EQ(host.enableNotices(), expected) << "way " << i << " main window " << mainWindow;
    }
  }
}

TEST(RunOperation, OperationsOutsideTheTableAreRefused) {
  ScopedConfigHome config;
  for (int op : {-1, 6, 255}) {
    ScriptedHost host;
    EXPECT_EQ(RunOperation(host, {"/nonexistent"}, op, kOwner), 2);
    EXPECT_TRUE(host.dialogsRun().empty());
    EXPECT_TRUE(host.enableNotices().empty());
    EXPECT_TRUE(host.messages().empty());
  }
}

TEST(RunOperation, PreferencesReturnsZeroWithOkOrCancel) {
  for (bool ok : {true, false}) {
    ScopedConfigHome config;
    ScriptedHost host;
    host.queueSheet([ok](ScriptedSheet& s) {
      s.page(0).click(DialogMethods::kGost);
      ok ? (void)s.ok() : s.cancel();
    });
    EXPECT_EQ(RunOperation(host, {}, 5, 0), 0);
    EXPECT_EQ(host.dialogsRun(), std::vector<int>{-1});
    JobSettings job(setting::kDefaultMode);
    ReadMethodSetting(job);
    EXPECT_EQ(job.method, ok ? 10 : 2);
  }
}

TEST(RunOperation, PassphraseRoundTripUsesTheProposedOutput) {
  ScopedConfigHome config;
  TempDir dir;
  const std::string source = dir.file("Report.TXT");
  const Bytes content = randomBytes(5000, 11);
  writeFile(source, content);
  {
    ScriptedHost host;
    typePassphrase(host, "Secret");
    EXPECT_EQ(RunOperation(host, {source}, 0, kOwner), 0);
    EXPECT_TRUE(host.messages().empty());
  }
  ASSERT_TRUE(fileExists(dir.file("Report.kvp")));
  std::remove(source.c_str());
  ScriptedHost host;
  typeDecryptPassphrase(host, "Secret");
  EXPECT_EQ(RunOperation(host, {dir.file("Report.kvp")}, 1, kOwner), 0);
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(readFile(source), content);
}

// One operation at a time: a wipe started while an encryption runs (here
// from the encryption's event loop, as a second window command or a
// context-menu call would) is refused with a message and touches nothing.
TEST(RunOperation, ASecondOperationWhileOneRunsIsRefused) {
  ScopedConfigHome config;
  TempDir dir;
  const std::string source = dir.file("a.txt");
  const Bytes content = randomBytes(3000, 5);
  writeFile(source, content);
  ScriptedHost host;
  typePassphrase(host, "pw");
  ScriptedHost second;
  int nestedOperation = -1;
  int nestedJob = -1;
  host.onPump = [&](ScriptedHost&) {
    if (nestedOperation != -1) return;
    nestedOperation = RunOperation(second, {source}, 4, kOwner);
    JobRequest wipe;
    wipe.op = 4;
    nestedJob = runJob(second, {source}, wipe);
  };
  EXPECT_EQ(RunOperation(host, {source}, 0, kOwner), 0);
  EXPECT_EQ(nestedOperation, 2);
  EXPECT_EQ(nestedJob, 2);
  EXPECT_EQ(messageTexts(second), (std::vector<std::string>{kOperationRunning, kOperationRunning}));
  EXPECT_FALSE(second.progress().created);
  EXPECT_EQ(readFile(source), content);
  EXPECT_TRUE(fileExists(dir.file("a.kvp")));
}

TEST(RunOperation, OutputsForOneAndSeveralFilesAlsoAfterPreferencesCancel) {
  // One file: the dialog's name (case kept), also in the chosen folder
  // after the sheet's Cancel. Several files: each output is named after its
  // source, in the chosen folder.
  const struct {
    std::vector<std::string> names;
    bool browse;
    std::vector<std::string> outputs;
  } cases[] = {
      {{"Notes.md1"}, false, {"Notes.kvp"}},
      {{"Notes.md1"}, true, {"Notes.kvp"}},
      {{"one.txt", "Two.DAT"}, false, {"one.kvp", "Two.kvp"}},
      {{"one.txt", "Two.DAT"}, true, {"one.kvp", "Two.kvp"}},
  };
  for (const auto& c : cases) {
    ScopedConfigHome config;
    TempDir dir, elsewhere;
    std::vector<std::string> files;
    for (const auto& name : c.names) {
      files.push_back(dir.file(name));
      writeFile(files.back(), Bytes(300, 'n'));
    }
    ScriptedHost host;
    host.queueDialog([&](ScriptedDialog& d) {
      if (c.browse) d.click(EncryptPassphraseDialog::kPreferences);
      d.type(EncryptPassphraseDialog::kPassphraseBox, "x");
      d.type(EncryptPassphraseDialog::kVerifyBox, "x");
      d.click(IDOK);
    });
    if (c.browse) {
      host.queueSheet([](ScriptedSheet& s) {
        s.page(0).click(DialogMethods::kBrowseDir);
        s.cancel();
      });
      host.queueFolder(elsewhere.path());
    }
    EXPECT_EQ(RunOperation(host, files, 0, kOwner), 0);
    EXPECT_TRUE(host.messages().empty());
    const TempDir& target = c.browse ? elsewhere : dir;
    for (const auto& out : c.outputs) EXPECT_TRUE(fileExists(target.file(out))) << out;
    EXPECT_EQ(target.entries().size(), c.browse ? c.outputs.size() : c.outputs.size() + c.names.size());
  }
}

// The report names what each run left behind: the outputs written (a file
// asked for again counts once, with its last outcome), or for a wipe the
// files removed; a file that failed is not among them.
TEST(RunOperation, ReportNamesTheFinishedFiles) {
  ScopedConfigHome config;
  TempDir dir;
  const std::string one = dir.file("one.txt"), two = dir.file("two.txt");
  writeFile(one, Bytes(40, 'a'));
  writeFile(two, Bytes(40, 'b'));
  {
    ScriptedHost host;
    typePassphrase(host, "pw");
    RunReport report;
    EXPECT_EQ(
        RunOperation(host, {one, two, dir.file("missing.txt")}, 0, kOwner, OperationCaller::Program, &report),
        0);
    EXPECT_EQ(report.results.size(), 3u);
    EXPECT_EQ(finishedFiles(report, 0), (std::vector<std::string>{dir.file("one.kvp"), dir.file("two.kvp")}));
  }
  std::remove(one.c_str());
  {
    ScriptedHost host;
    typeDecryptPassphrase(host, "wrong");
    typeDecryptPassphrase(host, "pw");
    RunReport report;
    EXPECT_EQ(RunOperation(host, {dir.file("one.kvp")}, 1, kOwner, OperationCaller::Program, &report), 0);
    EXPECT_EQ(report.results.size(), 1u);
    EXPECT_EQ(finishedFiles(report, 1), std::vector<std::string>{one});
  }
  {
    ScriptedHost host;
    host.queueAnswer(MessageAnswer::Yes);
    RunReport report;
    EXPECT_EQ(RunOperation(host, {two}, 4, kOwner, OperationCaller::Program, &report), 0);
    EXPECT_EQ(finishedFiles(report, 4), std::vector<std::string>{two});
    EXPECT_TRUE(finishedFiles(report, 0).empty());  // a wipe writes no output
  }
}

TEST(RunOperation, UserKeyRoundTripThroughGenerateSaveAndFind) {
  ScopedConfigHome config;
  TempDir dir, keys;
  const std::string source = dir.file("data.bin");
  const Bytes content = randomBytes(3000, 12);
  writeFile(source, content);
  const std::string keyFile = keys.file("mine.kvk");
  {
    ScriptedHost host;
    host.queueSaveDialog(keyFile);
    host.queueDialog([](ScriptedDialog& d) {
      d.click(EncryptUserKeyDialog::kGenerate);
      d.click(EncryptUserKeyDialog::kSave);
      d.click(IDOK);
    });
    EXPECT_EQ(RunOperation(host, {source}, 2, kOwner), 0);
    EXPECT_TRUE(host.messages().empty());
  }
  ASSERT_TRUE(fileExists(dir.file("data.kvp")));
  EXPECT_EQ(readFile(keyFile).size(), 56u + 24u);
  std::remove(source.c_str());

  ScriptedHost host;
  const std::string keyDir = keys.path() + "/";
  host.queueDialog([](ScriptedDialog& d) {
    d.click(DecryptUserKeyDialog::kFind);
    EXPECT_EQ(d.text(DecryptUserKeyDialog::kKeyFileLabel), "Key file: mine.kvk");
    d.click(IDOK);
  });
  host.queueDialog([keyDir](ScriptedDialog& d) {
    d.type(FindKeyDialog::kDirectoryBox, keyDir);
    d.click(IDOK);
  });
  EXPECT_EQ(RunOperation(host, {dir.file("data.kvp")}, 3, kOwner), 0);
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(readFile(source), content);
}

// Stores "Mode" as the preferences of another window would while a dialog
// is open.
void storeMode(uint8_t mode) {
  RegValue v;
  v.type = RegType::Binary;
  v.data = {mode};
  ASSERT_EQ(registrySetValue(Hive::CurrentUser, setting::kKeyPath, setting::kMode, v, true), RegStatus::Ok);
}

// The first file's leading bytes are read without blocking and only from a
// regular file: password decryption refuses anything else, user-key
// decryption then shows the settings' method; one byte is enough to name
// the method.
TEST(RunOperation, FirstFileIsReadWithoutBlockingAndOneByteNamesTheMethod) {
  ScopedConfigHome config;
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
  const auto file = [&](const std::string& name, const Bytes& bytes) {
    writeFile(dir.file(name), bytes);
    return dir.file(name);
  };
  const auto notRegular = [](const std::string& path) {
    return fileBox("This is not a regular file (it is a folder, a device or a pipe), so it was not opened: ",
                   path, "", false);
  };
  const auto notEncrypted = [](const std::string& path) {
    return fileBox("Cannot read the file: ", path, kNotEncryptedOrDamaged, false);
  };
  const struct {
    std::string path;
    int op;
    std::string message;  // op 1: the refusal, or "" when the dialog opens
    std::string cipher;   // op 3: the cipher the dialog shows
    std::string mode;
  } cases[] = {
      {dir.file("fifo"), 1, notRegular(dir.file("fifo")), "", ""},
      // A folder stands for the encrypted files under it: this one has none.
      {dir.file("folder"), 1, "There is no encrypted file (.kvp) in the folder:\n\n" + dir.file("folder"), "",
       ""},
      {"/dev/null", 1, notRegular("/dev/null"), "", ""},
      // Too short to hold a header and a checksum.
      {file("one", {2}), 1, notEncrypted(dir.file("one")), "", ""},
      {file("empty", {}), 1, notEncrypted(dir.file("empty")), "", ""},
      {file("two", {2, 0}), 1, notEncrypted(dir.file("two")), "", ""},
      // Long enough for a password file's header: the dialog opens.
      {file("header",
            [] {
              Bytes bytes(32, 0);
              bytes[0] = 2;
              return bytes;
            }()),
       1, "", "", ""},
      {file("one13", {13}), 3, "", "IDEA", "Electronic Code Book"},
      {file("two19", {19, 1}), 3, "", "RC-5", "Output Feedback"},
      // Nothing read: the method of the settings (first run: Blowfish CBC).
      {dir.file("fifo"), 3, "", "Blowfish", "Cipher Block Chaining"},
      {"/dev/null", 3, "", "Blowfish", "Cipher Block Chaining"},
      {file("empty3", {}), 3, "", "Blowfish", "Cipher Block Chaining"},
  };
  for (const auto& c : cases) {
    ScriptedHost host;
    const bool dialog = c.message.empty();
    if (dialog) {
      host.queueDialog([&](ScriptedDialog& d) {
        if (c.op == 3) {
          EXPECT_EQ(d.text(DecryptUserKeyDialog::kCipherBox), c.cipher) << c.path;
          EXPECT_EQ(d.text(DecryptUserKeyDialog::kModeBox), c.mode) << c.path;
        }
        d.click(IDCANCEL);
      });
    }
    EXPECT_EQ(RunOperation(host, {c.path}, c.op, kOwner), dialog ? 2 : 0) << c.path;
    EXPECT_EQ(host.dialogsRun().size(), dialog ? 1u : 0u) << c.path;
    const auto messages = host.messages();
    ASSERT_EQ(messages.size(), dialog ? 0u : 1u) << c.path;
    if (!dialog) {
      EXPECT_EQ(messages[0].text, c.message);
    }
  }
}

// Encryption writes the method the settings hold once its dialog is closed:
// after "Preferences..." closed with OK (or Cancel) in the passphrase
// dialog, and after a change saved while the user-key dialog was open. The
// output's method byte says which was used, and the file decrypts.
TEST(RunOperation, EncryptionUsesModeAsStoredWhenItsDialogCloses) {
  const struct {
    const char* what;
    int op;
    uint8_t before;
    bool preferencesOk;  // op 0: how the sheet closed (it picks GOST ECB)
    uint8_t during;      // op 2: stored while the dialog is open (0: nothing)
    uint8_t written;
  } cases[] = {
      {"passphrase, preferences OK", 0, 2, true, 0, 9},
      {"passphrase, preferences Cancel", 0, 2, false, 0, 2},
      {"passphrase from RC-5 OFB, preferences OK", 0, 19, true, 0, 9},
      {"user key, unchanged", 2, 17, false, 0, 17},
      {"user key, Blowfish CBC to CFB", 2, 2, false, 4, 4},
      {"user key, IDEA ECB to CFB", 2, 13, false, 16, 16},
  };
  for (const auto& c : cases) {
    ScopedConfigHome config;
    TempDir dir, keys;
    storeMode(c.before);
    const std::string source = dir.file("data.bin");
    const Bytes content = randomBytes(2500, 21);
    writeFile(source, content);
    const std::string keyFile = keys.file("k.kvk");
    {
      ScriptedHost host;
      if (c.op == 0) {
        host.queueDialog([](ScriptedDialog& d) {
          d.click(EncryptPassphraseDialog::kPreferences);
          d.type(EncryptPassphraseDialog::kPassphraseBox, "pw");
          d.type(EncryptPassphraseDialog::kVerifyBox, "pw");
          d.click(IDOK);
        });
        host.queueSheet([&](ScriptedSheet& s) {
          s.page(0).click(DialogMethods::kGost);
          s.page(0).click(DialogMethods::kEcb);
          c.preferencesOk ? (void)s.ok() : s.cancel();
        });
      } else {
        host.queueSaveDialog(keyFile);
        host.queueDialog([&](ScriptedDialog& d) {
          d.click(EncryptUserKeyDialog::kGenerate);
          d.click(EncryptUserKeyDialog::kSave);
          if (c.during != 0) storeMode(c.during);
          d.click(IDOK);
        });
      }
      EXPECT_EQ(RunOperation(host, {source}, c.op, kOwner), 0) << c.what;
      EXPECT_TRUE(host.messages().empty()) << c.what;
    }
    const std::string output = dir.file("data.kvp");
    const Bytes written = readFile(output);
    ASSERT_GE(written.size(), 2u) << c.what;
    EXPECT_EQ(written[0], c.written) << c.what;
    std::remove(source.c_str());

    ScriptedHost host;
    if (c.op == 0) {
      typeDecryptPassphrase(host, "pw");
    } else {
      host.queueOpenDialog(keyFile);
      host.queueDialog([](ScriptedDialog& d) {
        d.click(DecryptUserKeyDialog::kRead);
        d.click(IDOK);
      });
    }
    EXPECT_EQ(RunOperation(host, {output}, c.op + 1, kOwner), 0) << c.what;
    EXPECT_TRUE(host.messages().empty()) << c.what;
    EXPECT_EQ(readFile(source), content) << c.what;
  }
}

}  // namespace
}  // namespace kv::test
