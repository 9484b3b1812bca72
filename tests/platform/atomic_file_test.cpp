#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/temp_dir.h"

namespace kv::test {
namespace {

bool writeAndCommit(const std::string& path, const std::string& text, bool replace, int* error = nullptr) {
  AtomicFile file;
  EXPECT_TRUE(file.open(path, 0600));
  EXPECT_TRUE(file.write(text.data(), text.size()));
  const bool committed = file.commit(replace);
  if (error != nullptr) *error = file.error();
  return committed;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(AtomicFile, NothingIsVisibleUntilTheCommit) {
  TempDir dir;
  const std::string path = dir.file("out.kvp");
  {
    AtomicFile file;
    ASSERT_TRUE(file.open(path, 0600));
    ASSERT_TRUE(file.write("abc", 3));
    // Nothing shows under the final name while it is written; where the
    // file system allows unnamed files, no temporary name either.
    const auto entries = dir.entries();
    if (unnamedFilesSupported(dir.path())) {
      EXPECT_TRUE(entries.empty());
    } else {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].rfind(".kvtmp-", 0), 0u);
    }
    ASSERT_TRUE(file.commit(false));
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.kvp"});
  EXPECT_EQ(readFile(path), bytesOf("abc"));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFile, AnExistingFileIsReplacedOnlyWhenAsked) {
  TempDir dir;
  const std::string path = dir.file("out.kvp");
  writeFile(path, bytesOf("old"));
  int error = 0;
  EXPECT_FALSE(writeAndCommit(path, "new", false, &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(readFile(path), bytesOf("old"));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.kvp"});  // nothing left beside it

  EXPECT_TRUE(writeAndCommit(path, "new", true));
  EXPECT_EQ(readFile(path), bytesOf("new"));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.kvp"});
}

TEST(AtomicFile, AbandonedOrDroppedWritesLeaveNothing) {
  TempDir dir;
  {
    AtomicFile file;
    ASSERT_TRUE(file.open(dir.file("a"), 0600));
    ASSERT_TRUE(file.write("x", 1));
    file.abandon();
    EXPECT_FALSE(file.commit(false));
  }
  {
    AtomicFile file;
    ASSERT_TRUE(file.open(dir.file("b"), 0600));
    ASSERT_TRUE(file.write("x", 1));
  }
  EXPECT_TRUE(dir.entries().empty());
  AtomicFile missing;
  EXPECT_FALSE(missing.open(dir.file("no/such/dir/file"), 0600));
  EXPECT_EQ(missing.error(), ENOENT);
}

}  // namespace
}  // namespace kv::test
