// korvessan-cli with -R: folders given to encrypt, decrypt and wipe, the
// lines about what was passed over, the closing account and the exit
// statuses.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cli/cli_fixture.h"

namespace kv {
namespace {

using test::Bytes;
using test::readFile;

class CliRecursive : public test::CliTest {
 protected:
  // docs/ a.txt  link -> a.txt  "odd*name"  sub/ b.txt  old.kvp  deep/ (empty)
  void SetUp() override {
    for (const char* folder : {"docs", "docs/sub", "docs/sub/deep"}) ::mkdir(dir.file(folder).c_str(), 0700);
    make("docs/a.txt", test::randomBytes(5000, 1));
    make("docs/odd*name", test::randomBytes(10, 2));
    make("docs/sub/b.txt", test::randomBytes(70000, 3));
    make("docs/sub/old.kvp", Bytes(40, 9));
    ASSERT_EQ(::symlink("a.txt", dir.file("docs/link").c_str()), 0);
    passphraseFile("pw");
  }
  std::vector<std::string> tree() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("docs")))
      paths.push_back(entry.path().string().substr(dir.path().size() + 1));
    std::sort(paths.begin(), paths.end());
    return paths;
  }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(CliRecursive, EncryptDecryptAndWipeATreeFileByFile) {
  // Without -R a folder is refused as before.
  const test::CliResult refused = cli({"encrypt", "--passphrase-file", "pass", "docs"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "korvessan-cli: docs: not a regular file (a folder)\n");

  const test::CliResult encrypted = cli({"encrypt", "-R", "--passphrase-file", "pass", "docs"});
  EXPECT_EQ(encrypted.status, 0) << encrypted.err;
  EXPECT_EQ(encrypted.err,
            "korvessan-cli: docs/link: skipped: a symbolic link is not followed\n"
            "korvessan-cli: 3 files done, 2 skipped, 0 failed\n");
  EXPECT_EQ(tree(), (std::vector<std::string>{"docs/a.kvp", "docs/a.txt", "docs/link", "docs/odd*name",
                                              "docs/odd*name.kvp", "docs/sub", "docs/sub/b.kvp",
                                              "docs/sub/b.txt", "docs/sub/deep", "docs/sub/old.kvp"}));

  for (const char* source : {"docs/a.txt", "docs/odd*name", "docs/sub/b.txt"})
    std::remove(dir.file(source).c_str());
  const test::CliResult decrypted = cli({"decrypt", "--recursive", "--passphrase-file", "pass", "docs/"});
  EXPECT_EQ(decrypted.status, 1);
  EXPECT_TRUE(contains(decrypted.err,
                       "korvessan-cli: docs/sub/old.kvp: not an encrypted file: its flags byte is "
                       "not one Korvessan writes\n"))
      << decrypted.err;
  EXPECT_TRUE(contains(decrypted.err, "korvessan-cli: 3 files done, 1 skipped, 1 failed\n")) << decrypted.err;
  EXPECT_EQ(readFile(dir.file("docs/a.txt")), test::randomBytes(5000, 1));
  EXPECT_EQ(readFile(dir.file("docs/odd*name")), test::randomBytes(10, 2));
  EXPECT_EQ(readFile(dir.file("docs/sub/b.txt")), test::randomBytes(70000, 3));

  // The wipe asks (refused without a terminal), takes each name as it is
  // (the '*' is no pattern here), and removes the folders it emptied.
  EXPECT_EQ(cli({"wipe", "-R", "docs"}).status, 2);
  EXPECT_EQ(tree().size(), 10u);
  std::remove(dir.file("docs/link").c_str());
  const test::CliResult wiped = cli({"wipe", "-R", "-y", "docs"});
  EXPECT_EQ(wiped.status, 0) << wiped.err;
  EXPECT_TRUE(contains(wiped.err, "korvessan-cli: 3 emptied folders removed\n")) << wiped.err;
  EXPECT_TRUE(contains(wiped.err, "korvessan-cli: 7 files done, 0 skipped, 0 failed\n")) << wiped.err;
  EXPECT_FALSE(test::fileExists(dir.file("docs")));
  EXPECT_EQ(test::entriesOf(dir.path()), std::vector<std::string>{"pass"});
}

TEST_F(CliRecursive, RefusedEntriesFailTheCommandAndAFolderWithNothingToDoSucceeds) {
  ASSERT_EQ(::mkfifo(dir.file("docs/sub/fifo").c_str(), 0600), 0);
  const test::CliResult result = cli({"wipe", "-R", "-y", "docs/sub"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.err, "korvessan-cli: docs/sub/fifo: refused: not a regular file (a FIFO)\n"))
      << result.err;
  EXPECT_TRUE(contains(result.err, "korvessan-cli: 2 files done, 0 skipped, 1 failed\n")) << result.err;
  // The folder that still holds the FIFO stays; its emptied subfolder goes.
  EXPECT_TRUE(test::fileExists(dir.file("docs/sub/fifo")));
  EXPECT_FALSE(test::fileExists(dir.file("docs/sub/deep")));

  ::mkdir(dir.file("empty").c_str(), 0700);
  const test::CliResult nothing = cli({"decrypt", "-R", "--passphrase-file", "pass", "empty"});
  EXPECT_EQ(nothing.status, 0) << nothing.err;
  EXPECT_EQ(nothing.err, "korvessan-cli: 0 files done, 0 skipped, 0 failed\n");
  // -o names one file's output: not with -R.
  EXPECT_EQ(cli({"encrypt", "-R", "-o", "x.kvp", "--passphrase-file", "pass", "docs"}).status, 2);
}

}  // namespace
}  // namespace kv
