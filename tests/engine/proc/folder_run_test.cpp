// A folder given to the operation entry (the window's and the file
// managers' way in): its files encrypted beside themselves, decrypted, and
// wiped with the folders left empty, each run closed by an account.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "engine/dialogs/passphrase_dialogs.h"
#include "engine/proc/run_operation.h"
#include "support/expected_messages.h"
#include "support/job_runner.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace kv::test {
namespace {

constexpr WindowRef kOwner = 0x42;

TEST(FolderRun, AFolderIsEncryptedDecryptedAndWipedFileByFile) {
  ScopedConfigHome config;
  TempDir dir;
  const std::string root = dir.file("docs");
  const std::string sub = root + "/sub";
  ::mkdir(root.c_str(), 0700);
  ::mkdir(sub.c_str(), 0700);
  const Bytes a = randomBytes(3000, 1), b = randomBytes(70000, 2);
  writeFile(root + "/a.txt", a);
  writeFile(sub + "/b.txt", b);
  writeFile(sub + "/old.kvp", Bytes(40, 9));  // passed over by the encryption, refused by the decryption
  ASSERT_EQ(::symlink("a.txt", (root + "/link").c_str()), 0);

  {
    ScriptedHost host;
    host.queueDialog([](ScriptedDialog& d) {
      d.type(EncryptPassphraseDialog::kPassphraseBox, "pw");
      d.type(EncryptPassphraseDialog::kVerifyBox, "pw");
      d.click(IDOK);
    });
    EXPECT_EQ(RunOperation(host, {root}, 0, kOwner), 0);
    EXPECT_EQ(host.progress().fileRange, 2);
    // The bytes of the whole run, from none to all, never backwards.
    const auto bytes = host.progress().bytesHistory;
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.front(), (std::pair<uint64_t, uint64_t>{0, 73000}));
    EXPECT_EQ(bytes.back(), (std::pair<uint64_t, uint64_t>{73000, 73000}));
    EXPECT_TRUE(std::is_sorted(bytes.begin(), bytes.end()));
    // Each output beside its source, whatever folder the dialog proposed.
    EXPECT_TRUE(fileExists(root + "/a.kvp"));
    EXPECT_TRUE(fileExists(sub + "/b.kvp"));
    ASSERT_FALSE(host.messages().empty());
    EXPECT_EQ(host.messages().back().text, "2 files done, 2 skipped, 0 failed.");
    EXPECT_EQ(host.messages().back().icon, MessageIcon::Information);
    EXPECT_EQ(host.messages().back().owner, kOwner);
  }
  std::remove((root + "/a.txt").c_str());
  std::remove((sub + "/b.txt").c_str());
  {
    ScriptedHost host;
    host.queueDialog([](ScriptedDialog& d) {
      d.type(DecryptPassphraseDialog::kPasswordBox, "pw");
      d.click(IDOK);
    });
    EXPECT_EQ(RunOperation(host, {root}, 1, kOwner), 0);
    EXPECT_EQ(readFile(root + "/a.txt"), a);
    EXPECT_EQ(readFile(sub + "/b.txt"), b);
    const auto messages = messageTexts(host);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], namedNotice("Invalid checksum. File may be corrupted.", sub + "/old.kvp"));
    EXPECT_EQ(messages[1], "2 files done, 1 skipped, 1 failed.");
    EXPECT_EQ(host.messages().back().icon, MessageIcon::Warning);
  }
  {
    // The wipe asks about the folder, wipes every regular file under it,
    // and removes the folder it emptied; the link keeps the top folder.
    ScriptedHost host;
    host.queueAnswer(MessageAnswer::Yes);
    EXPECT_EQ(RunOperation(host, {root}, 4, kOwner), 0);
    const auto messages = messageTexts(host);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Are you sure you want to wipe 5 file(s)?\n\n    5 files under " + root +
                               "\n\nThe folders the wipe leaves empty are removed too.\n\n"
                               "Wiped files cannot be recovered.");
    EXPECT_EQ(messages[1], "5 files done, 1 skipped, 0 failed.\n\n1 emptied folder removed.");
    EXPECT_FALSE(fileExists(sub));
    std::vector<std::string> left;
    for (const std::string& name : dir.entries()) left.push_back(name);
    EXPECT_EQ(left, std::vector<std::string>{"docs"});
    struct stat link {};
    EXPECT_EQ(::lstat((root + "/link").c_str(), &link), 0);
  }
  {
    // Nothing left to take: told, and no dialog.
    ScriptedHost host;
    EXPECT_EQ(RunOperation(host, {root}, 0, kOwner), 0);
    EXPECT_TRUE(host.dialogsRun().empty());
    EXPECT_EQ(messageTexts(host), std::vector<std::string>{"There is no file to encrypt in the folder:\n\n" +
                                                           root + "\n\n0 files done, 1 skipped, 0 failed."});
  }
}

}  // namespace
}  // namespace kv::test
