/*
 * Writes an encrypted file in one piece and checks a file's trailer afterwards. The writer encodes
 * the header, then writes it and the body through an AtomicFile. It adds a trailer holding an
 * Adler-32 of those same bytes, then commits. The checker opens the file, takes its size with
 * fstat and lets fileChecksumMatches compare the trailer.
 */
#include "support/whole_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/job/file_task.h"
#include "engine/job/host.h"
#include "engine/ops/file_format.h"
#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"

namespace kv::test {

int WriteEncryptedFile(const std::string& outputPath, const std::string& sourcePath, FileTask& task,
                       FileHeader& header, bool replaceExisting, mode_t sourceMode) {
  uint8_t bytes[kMaxHeaderLength];
  uint32_t size = 0;
  // A header that cannot be encoded returns before the AtomicFile is opened, so nothing is
  // created.
  if (encodeHeader(sourcePath, task, header, bytes, size) != 0) return 1;

  AtomicFile out;
  // Created with the source's bits less the umask, then given the source's
  // own bits; where a file system refuses the change, the narrower ones stay.
  if (!out.open(outputPath, sourceMode & kPermissionBits)) return 1;
  out.setPermissions(sourceMode);
  if (!out.write(bytes, size) || !out.write(header.body.data(), header.body.length())) return 1;
  // Adler-32 starts at 1 and runs over the header, then the body, which is the order they were
  // written, so the trailer covers every byte before it.
  uint32_t adler = adler32Update(1, bytes, size);
  adler = adler32Update(adler, header.body.data(), header.body.length());
  uint8_t trailer[kTrailerLength];
  putTrailer(trailer, adler);
  if (!out.write(trailer, kTrailerLength)) {
    // Without a host the message is skipped, but the result is still 1.
    if (task.run.host != nullptr) {
      task.run.host->messageBox("Cannot write checksum for file", "Error", MessageButtons::Ok,
                                MessageIcon::None, 0);
    }
    return 1;
  }
  // Any early return leaves the AtomicFile uncommitted; only this call gives the file its name.
  return out.commit(replaceExisting) ? 0 : 1;
}

bool VerifyChecksum(Host& host, const std::string& path) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    host.messageBox("Cannot write checksum for file", "Error", MessageButtons::Ok, MessageIcon::None, 0);
    return false;
  }
  struct stat st;
  // readError can be set by fstat or, through its reference, by fileChecksumMatches. Either way
  // the result is a message and false, not a mismatch.
  bool readError = ::fstat(fd.get(), &st) != 0;
  const bool matches =
      !readError && fileChecksumMatches(fd.get(), static_cast<uint64_t>(st.st_size), readError);
  if (readError) {
    host.messageBox("Cannot open the file.", "Error", MessageButtons::Ok, MessageIcon::None, 0);
    return false;
  }
  return matches;
}

}  // namespace kv::test
