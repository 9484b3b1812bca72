#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

// One extent of a file as the file system maps it (FS_IOC_FIEMAP): `length`
// bytes of the file from `logical` lie on the device from `physical`.
// `flags` holds the FIEMAP_EXTENT_* bits.
struct FileExtent {
  uint64_t logical = 0;
  uint64_t physical = 0;
  uint64_t length = 0;
  uint32_t flags = 0;
};

// The file-system questions of the extent wipe. The real one asks the kernel;
// tests give crafted answers. Every method returns 0 or an errno value.
class ExtentQuery {
 public:
  virtual ~ExtentQuery() = default;
  // The inode flags (FS_IOC_GETFLAGS: FS_COMPR_FL, FS_ENCRYPT_FL, ...).
  virtual int inodeFlags(int fd, uint32_t& flags) = 0;
  // One mapping request from byte `start` (the file's data is synced
  // first). Replaces `batch` with the extents returned, in order; the last
  // extent of the file carries FIEMAP_EXTENT_LAST. An empty batch means that
  // nothing is mapped from `start` on.
  virtual int mapExtents(int fd, uint64_t start, std::vector<FileExtent>& batch) = 0;
};

// The kernel's answers (FS_IOC_GETFLAGS and FS_IOC_FIEMAP with
// FIEMAP_FLAG_SYNC).
class KernelExtentQuery : public ExtentQuery {
 public:
  int inodeFlags(int fd, uint32_t& flags) override;
  int mapExtents(int fd, uint64_t start, std::vector<FileExtent>& batch) override;
};

// Every extent of the file, asking `query` batch by batch from the end of the
// previous batch until the extent flagged FIEMAP_EXTENT_LAST or an empty
// batch. Returns 0 or the errno of the failed request.
int listExtents(ExtentQuery& query, int fd, std::vector<FileExtent>& extents);

// True when `error` says that the file system cannot map extents at all (no
// FIEMAP support, or the request is not understood), as opposed to a failure
// of a request it understands.
bool isUnsupportedExtentQuery(int error);

// Where bytes are overwritten in place: a block device, or a file.
class Volume {
 public:
  virtual ~Volume() = default;
  // Writes all `length` bytes at `offset` through to the medium. Returns 0 or
  // an errno value.
  virtual int writeAt(uint64_t offset, const void* data, size_t length) = 0;
};

// Writes through an open descriptor with pwrite, retrying short writes and
// EINTR; the descriptor is expected to be opened with O_DSYNC. It is not
// owned: the caller closes it.
class DescriptorVolume : public Volume {
 public:
  explicit DescriptorVolume(int fd) : fd_(fd) {}
  int writeAt(uint64_t offset, const void* data, size_t length) override;

 private:
  int fd_;
};

// The block device of the file system whose device number is `device`
// (st_dev of a file), found through /sys/dev/block/MAJ:MIN/uevent and checked
// to be the block device node with that number. Returns 0 with the path of
// the node, ENODEV when the device number names no block device (anonymous
// devices such as tmpfs, btrfs subvolumes or network file systems), or
// another errno.
int blockDevicePath(dev_t device, std::string& path);

// Opens the block device of `device` for writing with O_DSYNC. Returns null
// with `error` set when it cannot.
std::unique_ptr<Volume> openBlockDeviceVolume(dev_t device, int& error);

}  // namespace kv
