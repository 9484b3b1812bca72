// The plain-header description that `korvessan-cli info` prints, on
// arbitrary bytes: it reads nothing outside them, agrees with itself when
// read through a file, and whatever it accepts fits the file.

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "engine/cipher/cipher_id.h"
#include "engine/ops/file_format.h"
#include "engine/ops/file_info.h"
#include "fuzz_support.h"
#include "platform/file_descriptor.h"

using namespace kv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so any read past the end shows.
  const std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  const EncryptedFileInfo info = describeEncryptedFile(copy.get(), size);
  KV_FUZZ_CHECK(info.length == size);

  if (info.status == FileInfoStatus::Ok) {
    KV_FUZZ_CHECK(isValidMethod(info.method));
    KV_FUZZ_CHECK(info.fieldsOffset <= info.minimumLength && info.minimumLength <= size);
    KV_FUZZ_CHECK(info.userKey == ((info.flags & kFlagUserKey) != 0));
    KV_FUZZ_CHECK(!info.hasKeyId || info.userKey);
  }
  if (info.checksumMatches) {
    uint32_t trailer = 0;
    for (uint32_t i = 0; i < kTrailerLength; ++i)
      trailer |= uint32_t{data[size - kTrailerLength + i]} << (8 * i);
    KV_FUZZ_CHECK(size >= kTrailerLength && adler32Update(1, data, size - kTrailerLength) == trailer);
  }

  // Read through a file, the description is the same.
  const FileDescriptor fd(::memfd_create("kvfuzz-info", MFD_CLOEXEC));
  KV_FUZZ_CHECK(fd.get() >= 0);
  KV_FUZZ_CHECK(size == 0 || ::write(fd.get(), data, size) == static_cast<ssize_t>(size));
  EncryptedFileInfo fromFile;
  KV_FUZZ_CHECK(describeEncryptedFile(fd.get(), fromFile));
  KV_FUZZ_CHECK(
      fromFile.status == info.status && fromFile.method == info.method && fromFile.flags == info.flags &&
      fromFile.hasKeyId == info.hasKeyId && fromFile.checksumMatches == info.checksumMatches &&
      fromFile.minimumLength == info.minimumLength && std::memcmp(fromFile.keyId, info.keyId, 16) == 0 &&
      std::memcmp(fromFile.salt, info.salt, 8) == 0);
  return 0;
}
