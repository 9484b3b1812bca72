/*
 * Tests listExtents, which reads a file's extent map in batches through an ExtentQuery, starting
 * each request where the previous batch's last extent ended. It stops at an extent flagged last,
 * at an empty batch, at an error, or at a batch that does not advance. A scripted query drives
 * those cases, and the kernel query on a sparse file checks that only written blocks are mapped.
 * Further tests cover which error codes mean the query is unsupported and how a file system's
 * device number leads to its block device node.
 */
#include "platform/file_extents.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/temp_dir.h"

namespace kv {
namespace {

using test::TempDir;

// Answers the requests from a script and records where each one started.
class ScriptedQuery : public ExtentQuery {
 public:
  // Always reports no flags and success, so only mapExtents shapes the results.
  int inodeFlags(int, uint32_t& flags) override {
    flags = 0;
    return 0;
  }
  // Records each start. If the script sets a nonzero error for that request, it returns it;
  // otherwise it returns the scripted batch, or an empty one once the script runs out.
  int mapExtents(int, uint64_t start, std::vector<FileExtent>& batch) override {
    starts.push_back(start);
    const size_t i = starts.size() - 1;
    if (i < errors.size() && errors[i] != 0) return errors[i];
    batch = i < batches.size() ? batches[i] : std::vector<FileExtent>{};
    return 0;
  }
  std::vector<std::vector<FileExtent>> batches;
  std::vector<int> errors;
  std::vector<uint64_t> starts;
};

TEST(FileExtentList, BatchesFollowEachOtherUntilTheLastExtent) {
  struct Case {
    const char* name;
    std::vector<std::vector<FileExtent>> batches;
    std::vector<int> errors;
    int result;
    size_t extentCount;
    std::vector<uint64_t> starts;
  };
  // The next start is the last extent's first field plus its third, the length: 0 + 4096 = 4096,
  // then 4096 + 8192 = 12288. In "no progress", the second batch again ends at 4096, which is not
  // past the request at 4096, so the call fails with EIO but keeps both extents.
  const std::vector<Case> cases = {
      {"one batch", {{{0, 10, 4096, 0}, {8192, 50, 4096, FIEMAP_EXTENT_LAST}}}, {}, 0, 2, {0}},
      {"continued",
       {{{0, 10, 4096, 0}}, {{4096, 90, 8192, 0}}, {{16384, 7, 4096, FIEMAP_EXTENT_LAST}}},
       {},
       0,
       3,
       {0, 4096, 12288}},
      {"ends without the flag", {{{0, 10, 4096, 0}}, {}}, {}, 0, 1, {0, 4096}},
      {"nothing mapped", {{}}, {}, 0, 0, {0}},
      {"second request fails", {{{0, 10, 4096, 0}}}, {0, EIO}, EIO, 1, {0, 4096}},
      {"no progress", {{{0, 10, 4096, 0}}, {{0, 10, 4096, 0}}}, {}, EIO, 2, {0, 4096}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedQuery query;
    query.batches = c.batches;
    query.errors = c.errors;
    std::vector<FileExtent> extents;
    EXPECT_EQ(listExtents(query, -1, extents), c.result);
    EXPECT_EQ(extents.size(), c.extentCount);
    EXPECT_EQ(query.starts, c.starts);
  }
}

TEST(FileExtentList, TheKernelMapsTheDataOfASparseFileAndNotItsHole) {
  TempDir dir;
  const std::string path = dir.file("sparse");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::vector<uint8_t> data(4096, 0xAB);
  // A 1 MiB file with 4096 bytes written at 0 and at 786432 leaves a hole between the two.
  ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);
  ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 0), 4096);
  ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 768 * 1024), 4096);

  KernelExtentQuery query;
  std::vector<FileExtent> extents;
  const int rc = listExtents(query, fd, extents);
  ::close(fd);
  // Skipped on file systems that cannot map extents.
  if (isUnsupportedExtentQuery(rc)) GTEST_SKIP() << "the temporary file system maps no extents";
  ASSERT_EQ(rc, 0);
  ASSERT_FALSE(extents.empty());
  EXPECT_NE(extents.back().flags & FIEMAP_EXTENT_LAST, 0u);
  uint64_t covered = 0;
  for (const FileExtent& e : extents) {
    // Nothing in the hole between the two written blocks.
    EXPECT_TRUE(e.logical + e.length <= 4096 || e.logical >= 768 * 1024) << e.logical;
    covered += e.length;
  }
  // 8192 is the two written blocks; the hole adds nothing.
  EXPECT_EQ(covered, 8192u);
}

// Only the five codes in the first list count as an unsupported request; the others, success among
// them, do not.
TEST(FileExtentList, OnlyUnsupportedRequestsCountAsUnsupported) {
  for (const int e : {EOPNOTSUPP, ENOTTY, EINVAL, EBADR, ENOSYS})
    EXPECT_TRUE(isUnsupportedExtentQuery(e)) << e;
  for (const int e : {0, EIO, EBADF, ENOMEM, EINTR}) EXPECT_FALSE(isUnsupportedExtentQuery(e)) << e;
}

TEST(FileExtentBlockDevice, TheFileSystemsDeviceNodeIsFoundAndCheckedWithoutOpeningIt) {
  TempDir dir;
  struct stat st;
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  std::string node;
  const int rc = blockDevicePath(st.st_dev, node);
  if (rc == ENODEV) GTEST_SKIP() << "the temporary folder is on a file system without a block device";
  ASSERT_EQ(rc, 0);
  struct stat device;
  ASSERT_EQ(::stat(node.c_str(), &device), 0);
  EXPECT_TRUE(S_ISBLK(device.st_mode));
  // The node's st_rdev matches the folder's st_dev, so the node really belongs to that file
  // system.
  EXPECT_EQ(device.st_rdev, st.st_dev);
}

TEST(FileExtentBlockDevice, AnAnonymousDeviceHasNoBlockDevice) {
  struct stat st;
  // /proc/self is on a file system with no block device. The node string stays unchanged, and
  // opening the volume gives null with ENODEV.
  ASSERT_EQ(::stat("/proc/self", &st), 0);
  std::string node = "unchanged";
  EXPECT_EQ(blockDevicePath(st.st_dev, node), ENODEV);
  EXPECT_EQ(node, "unchanged");
  int error = 0;
  EXPECT_EQ(openBlockDeviceVolume(st.st_dev, error), nullptr);
  EXPECT_EQ(error, ENODEV);
}

}  // namespace
}  // namespace kv
