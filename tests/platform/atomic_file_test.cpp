#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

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

// A file another process holds a lock on (it reads or wipes it) is not
// replaced; the new file can still be committed once the lock is gone.
TEST(AtomicFile, AFileLockedElsewhereIsNotReplaced) {
  TempDir dir;
  const std::string path = dir.file("out.kvp");
  writeFile(path, bytesOf("old"));
  for (const int operation : {LOCK_SH, LOCK_EX}) {
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, operation | LOCK_NB), 0);
    AtomicFile file;
    ASSERT_TRUE(file.open(path, 0600));
    ASSERT_TRUE(file.write("new", 3));
    EXPECT_FALSE(file.commit(true));
    EXPECT_TRUE(file.targetInUse());
    EXPECT_EQ(readFile(path), bytesOf("old"));
    ::close(other);
    if (operation == LOCK_EX) {
      EXPECT_TRUE(file.commit(true));
      EXPECT_FALSE(file.targetInUse());
    }
  }
  EXPECT_EQ(readFile(path), bytesOf("new"));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.kvp"});
}

// A replacing commit puts its file only over a regular file: a pipe, or a
// link to one, that takes the name after the file was opened stays, and
// the temporary file goes.
TEST(AtomicFile, WhatIsNoRegularFileIsNotReplaced) {
  TempDir dir;
  const std::string path = dir.file("out.kvp");
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    const char* what;
    std::function<int()> make;
    std::vector<std::string> entries;
  } cases[] = {
      {"a pipe", [&] { return ::mkfifo(path.c_str(), 0600); }, {"out.kvp", "pipe"}},
      {"a link to a pipe", [&] { return ::symlink("pipe", path.c_str()); }, {"out.kvp", "pipe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AtomicFile file;
    ASSERT_TRUE(file.open(path, 0600));
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_EQ(c.make(), 0);
    EXPECT_FALSE(file.commit(true));
    EXPECT_TRUE(file.targetNotRegular());
    EXPECT_FALSE(file.targetInUse());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.entries(), c.entries);  // no temporary file beside them
    ASSERT_EQ(::unlink(path.c_str()), 0);
  }
}

// Without syncs only the durability differs: the commit still refuses or
// replaces an existing file as asked and leaves nothing beside it.
TEST(AtomicFile, AFileWithoutSyncsCommitsAlike) {
  TempDir dir;
  const std::string path = dir.file("out.kvp");
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "keep");
    writeFile(path, bytesOf("old"));
    AtomicFile file(false);
    ASSERT_TRUE(file.open(path, 0600));
    ASSERT_TRUE(file.write("new", 3));
    EXPECT_EQ(file.commit(replace), replace);
    EXPECT_EQ(file.error(), replace ? 0 : EEXIST);
    EXPECT_EQ(readFile(path), bytesOf(replace ? "new" : "old"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.kvp"});
  }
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

// The permission bits set before the commit are the file's under its name,
// whatever the umask, for a new file and for one that replaces another;
// set-ID and sticky bits are dropped.
TEST(AtomicFile, PermissionsSetBeforeTheCommitAreKept) {
  TempDir dir;
  const mode_t oldMask = ::umask(077);
  struct Case {
    mode_t requested;
    mode_t kept;
  };
  for (const Case c : {Case{0600, 0600}, Case{0644, 0644}, Case{0444, 0444}, Case{0777, 0777},
                       Case{06755, 0755}, Case{01666, 0666}}) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::oct << c.requested << (replace ? " replacing" : " new"));
      const std::string path = dir.file("out");
      if (replace) writeFile(path, bytesOf("old"));
      AtomicFile file;
      ASSERT_TRUE(file.open(path, 0600));
      ASSERT_TRUE(file.setPermissions(c.requested));
      ASSERT_TRUE(file.write("abc", 3));
      ASSERT_TRUE(file.commit(replace));
      struct stat st;
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.kept);
      ASSERT_EQ(::unlink(path.c_str()), 0);
    }
  }
  ::umask(oldMask);
  AtomicFile closed;
  EXPECT_FALSE(closed.setPermissions(0600));
  EXPECT_EQ(closed.error(), EBADF);
}

}  // namespace
}  // namespace kv::test
