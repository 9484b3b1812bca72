/*
 * Lists a file's on-disk extents through FIEMAP and overwrites bytes in place on a volume.
 * listExtents pages through an ExtentQuery from byte 0, each request starting at the end of the
 * last extent returned. A block device is found from a device number through sysfs and checked
 * against that number before and after opening. It is then wrapped in a volume that owns the
 * descriptor and hands writes to a DescriptorVolume.
 */
#include "platform/file_extents.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace kv {

namespace {

// Extents asked for per FIEMAP request.
constexpr uint32_t kExtentsPerRequest = 256;

class BlockDeviceVolume : public Volume {
 public:
  // writer_ only borrows fd_; this class alone closes it.
  explicit BlockDeviceVolume(int fd) : fd_(fd), writer_(fd) {}
  ~BlockDeviceVolume() override { ::close(fd_); }
  BlockDeviceVolume(const BlockDeviceVolume&) = delete;
  BlockDeviceVolume& operator=(const BlockDeviceVolume&) = delete;
  int writeAt(uint64_t offset, const void* data, size_t length) override {
    return writer_.writeAt(offset, data, length);
  }

 private:
  int fd_;
  DescriptorVolume writer_;
};

}  // namespace

int KernelExtentQuery::inodeFlags(int fd, uint32_t& flags) {
  // The kernel reads and writes an int here, whatever the macro's type says.
  int value = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &value) != 0) return errno;
  flags = static_cast<uint32_t>(value);
  return 0;
}

int KernelExtentQuery::mapExtents(int fd, uint64_t start, std::vector<FileExtent>& batch) {
  batch.clear();
  // The vector zero-fills the request header, so fm_mapped_extents and the reserved fields start
  // at zero.
  std::vector<uint8_t> buffer(sizeof(struct fiemap) + kExtentsPerRequest * sizeof(struct fiemap_extent));
  auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
  map->fm_start = start;
  // Asks for everything from start to the largest offset FIEMAP accepts; at most
  // kExtentsPerRequest extents come back per call.
  map->fm_length = FIEMAP_MAX_OFFSET - start;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kExtentsPerRequest;
  int rc;
  do {
    rc = ::ioctl(fd, FS_IOC_FIEMAP, map);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno;
  // Clamping keeps the copy inside the buffer even if the reported count is larger.
  const uint32_t count =
      map->fm_mapped_extents < kExtentsPerRequest ? map->fm_mapped_extents : kExtentsPerRequest;
  batch.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const struct fiemap_extent& e = map->fm_extents[i];
    batch.push_back(FileExtent{e.fe_logical, e.fe_physical, e.fe_length, e.fe_flags});
  }
  return 0;
}

int listExtents(ExtentQuery& query, int fd, std::vector<FileExtent>& extents) {
  extents.clear();
  std::vector<FileExtent> batch;
  uint64_t start = 0;
  for (;;) {
    if (const int err = query.mapExtents(fd, start, batch); err != 0) return err;
    if (batch.empty()) return 0;
    extents.insert(extents.end(), batch.begin(), batch.end());
    const FileExtent& last = batch.back();
    if ((last.flags & FIEMAP_EXTENT_LAST) != 0) return 0;
    // Example: a last extent at logical 4096 with length 8192 makes the next request start at
    // 12288.
    const uint64_t next = last.logical + last.length;
    // An answer that does not move forward would repeat for ever.
    if (next <= start || next < last.logical) return EIO;
    start = next;
  }
}

bool isUnsupportedExtentQuery(int error) {
  return error == EOPNOTSUPP || error == ENOTSUP || error == ENOTTY || error == ENOSYS || error == EINVAL ||
         error == EBADR;
}

int DescriptorVolume::writeAt(uint64_t offset, const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (length != 0) {
    const ssize_t n = ::pwrite(fd_, p, length, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write of zero bytes would loop for ever, so it is reported as a full medium.
    if (n == 0) return ENOSPC;
    p += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return 0;
}

int blockDevicePath(dev_t device, std::string& path) {
  char uevent[64];
  std::snprintf(uevent, sizeof uevent, "/sys/dev/block/%u:%u/uevent", major(device), minor(device));
  std::ifstream in(uevent);
  if (!in) return ENODEV;
  std::string line;
  std::string name;
  while (std::getline(in, line)) {
    if (line.rfind("DEVNAME=", 0) == 0) name = line.substr(8);
  }
  // An empty name means the uevent had no DEVNAME line. Rejecting ".." keeps the node path under
  // /dev.
  if (name.empty() || name.find("..") != std::string::npos) return ENODEV;
  // Example: DEVNAME=sda1 gives /dev/sda1.
  const std::string node = "/dev/" + name;
  struct stat st;
  if (::stat(node.c_str(), &st) != 0) return errno;
  // The node must be the block device with exactly this number; anything
  // else is not the file system's own device.
  if (!S_ISBLK(st.st_mode) || st.st_rdev != device) return ENODEV;
  path = node;
  return 0;
}

std::unique_ptr<Volume> openBlockDeviceVolume(dev_t device, int& error) {
  std::string node;
  error = blockDevicePath(device, node);
  if (error != 0) return nullptr;
  const int fd = ::open(node.c_str(), O_WRONLY | O_DSYNC | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat st;
  // Checked again on the open descriptor, since the node can change between the stat in
  // blockDevicePath and this open.
  if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != device) {
    error = ENODEV;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<BlockDeviceVolume>(fd);
}

}  // namespace kv
