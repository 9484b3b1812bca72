// The worker step that turns one encrypted file back into its original.
//
// The file is read once: its first bytes (the header) to check the
// passphrase and decode the lengths, then the body in chunks, decrypted
// (and inflated) into a temporary file while its checksum is computed; the
// output takes its name only when the checksum holds. Whenever the header
// cannot be trusted (a wrong passphrase, a file of the other kind, lengths
// that do not fit), the whole file's checksum is checked first, so that a
// damaged file is always reported as damaged.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/job/file_task.h"
#include "engine/job/host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/job/select_method.h"
#include "engine/keys/key_derivation.h"
#include "engine/ops/compression.h"
#include "engine/ops/file_format.h"
#include "engine/ops/output_choice.h"
#include "engine/ops/pipelines.h"
#include "engine/ops/progress_window.h"
#include "engine/ops/source_file.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "platform/byte_buffer.h"
#include "platform/file_copy.h"
#include "platform/file_descriptor.h"
#include "platform/regular_file.h"

namespace kv {

namespace {

// Method and flags bytes, then at least the trailer.
constexpr uint32_t kMinimumFileLength = 2 + kTrailerLength;
// Offset of the first encrypted field in a password file.
constexpr uint32_t kPasswordFieldsOffset = 18;
// The bits of the plaintext's temporary file until it takes its name.
constexpr mode_t kPrivateMode = 0600;

class Decryption {
 public:
  explicit Decryption(FileTask& task) : t_(task), job_(*task.run.jobSettings), keys_(*task.run.keyMaterial) {
    std::lock_guard<std::mutex> guard(task.run.EngineLock);
    sourcePath_ = task.path;
  }

  int run();

 private:
  int fail(FileProblem problem, int error = 0) { return failFile(t_, problem, std::string(), error); }
  int invalidChecksum() { return fail(FileProblem::InvalidChecksum); }
  int unreadable(bool opened, int error) {
    return fail(opened ? FileProblem::SourceUnreadable : FileProblem::SourceNotOpened, error);
  }
  int cannotRead() { return fail(FileProblem::CannotRead); }
  // Checks the whole file's trailer before `verdict` is given.
  template <class Verdict>
  int afterChecksum(Verdict&& verdict) {
    bool readError;
    const bool intact = fileChecksumMatches(fd_, size_, readError);
    if (readError) return unreadable(true, errno);
    if (!intact) return invalidChecksum();
    return verdict();
  }
  int decryptInto(const FileHeader& header, const uint8_t* prefix, uint32_t headerLength);
  int cannotOpenOutput(const std::string& path, int error) {
    t_.outcome.output = path;
    return fail(FileProblem::OutputNotOpened, error);
  }
  int cannotProcess(const std::string& path, int error) {
    t_.outcome.output = path;
    return fail(FileProblem::CannotProcess, error);
  }
  // A commit that did not take the output's name: another process may hold
  // the file there, or something other than a regular file took the name.
  int notCommitted(const AtomicFile& file, const std::string& path) {
    if (!file.targetInUse() && !file.targetNotRegular()) return cannotProcess(path, file.error());
    t_.outcome.output = path;
    return failFile(t_, file.targetInUse() ? FileProblem::InUse : FileProblem::OutputNotRegularFile, path);
  }

  FileTask& t_;
  JobSettings& job_;
  KeyMaterial& keys_;
  int written(const std::string& path) {
    job_.protectedPaths.add(path);
    t_.outcome.output = path;
    t_.outcome.outputWritten = true;
    return 0;
  }

  std::string sourcePath_;
  int fd_ = -1;
  uint64_t size_ = 0;
  mode_t mode_ = 0600;  // the encrypted file's mode, for the output's permissions
};

int Decryption::run() {
  FileHeader header;
  // Opened without blocking: a FIFO or a device is refused, never waited on.
  struct stat st;
  int openError = 0;
  FileDescriptor file(openRegularFile(sourcePath_, st, openError));
  fd_ = file.get();
  if (fd_ < 0) {
    if (openError != 0) return unreadable(false, openError);
    return fail(FileProblem::NotRegularFile);
  }
  // Read under a shared lock (see SourceFile::open).
  if (!lockFileWithoutWaiting(fd_, FileLock::Shared)) return fail(FileProblem::InUse);
  size_ = static_cast<uint64_t>(st.st_size);
  mode_ = st.st_mode;
  if (size_ < kMinimumFileLength || size_ > kMaxEncryptedFileLength) return cannotRead();

  uint8_t prefix[kMaxHeaderLength];
  const auto prefixLength = static_cast<uint32_t>(std::min<uint64_t>(size_, kMaxHeaderLength));
  if (!preadFully(fd_, prefix, prefixLength, 0)) return unreadable(true, errno);

  header.flags = prefix[1] & kKnownFlags;
  const bool userKey = (header.flags & kFlagUserKey) != 0;
  keys_.userKey = userKey ? -1 : 0;
  if (userKey && t_.op == DecryptWithPassword) {
    // Without a key the header would decrypt to garbage.
    return afterChecksum([&] { return fail(FileProblem::NotPasswordFile); });
  }
  if (!isValidMethod(prefix[0])) return afterChecksum([&] { return cannotRead(); });
  job_.method = prefix[0];
  SelectMethod(job_);
  ReadOverwriteSetting(job_);

  if (!userKey) {
    // A user-key run has no passphrase, and deriving one would replace the
    // user's key for the rest of the run.
    auto wrongPassword = [&] { return fail(FileProblem::WrongPassword); };
    if (t_.op == DecryptWithUserKey) return afterChecksum(wrongPassword);
    if (size_ < kPasswordFieldsOffset + kTrailerLength) return afterChecksum([&] { return cannotRead(); });
    keys_.key.growTo(job_.keyLength, true);
    keys_.iv.growTo(job_.blockLength, true);
    std::memcpy(keys_.saltDigest.data(), prefix + kSaltOffset, kSaltLength);
    std::memcpy(keys_.checkDigest.data(), prefix + kCheckOffset, job_.blockLength);
    if (!VerifyPassphrase(keys_, job_)) return afterChecksum(wrongPassword);
  }

  uint32_t headerLength = 0;
  switch (readHeaderFields(prefix, prefixLength, size_, sourcePath_, t_, header, headerLength)) {
    case ReadResult::Ok: break;
    case ReadResult::UnsafeName: return afterChecksum([&] { return fail(FileProblem::UnsafeStoredName); });
    case ReadResult::Failed:
      // An intact file whose header a user key does not decode is not this
      // key's file.
      return afterChecksum(
          [&] { return fail(userKey ? FileProblem::KeyDoesNotFit : FileProblem::CannotRead); });
  }

  try {
    return decryptInto(header, prefix, headerLength);
  } catch (const std::bad_alloc&) {
    return cannotRead();
  }
}

int Decryption::decryptInto(const FileHeader& header, const uint8_t* prefix, uint32_t headerLength) {
  // The plaintext goes to a temporary file beside the proposed output while
  // it is decrypted; the name is settled (and asked for, when the file
  // exists) only once the whole file proved intact, as it always was, unless
  // the host never asks. Where no temporary file can be made there, the
  // checksum is checked first.
  const std::string proposed = job_.outputName;
  std::optional<OutputChoice> target;
  // A host that never asks for a name settles it now: an output it may not
  // replace is refused before anything is decrypted.
  if (t_.run.host != nullptr && !t_.run.host->asksForNames()) {
    target = ChooseOutputPath(t_);
    if (!target) return t_.outcome.status == FileStatus::Skipped ? 0 : 1;  // skipped, or refused
  }
  AtomicFile out(job_.syncOutputs, job_.directorySyncs.get());
  // The plaintext is its owner's alone while it is written: where the
  // temporary file has a name (no unnamed files there) no one else may open
  // it meanwhile. The output gets the encrypted file's permission bits (see
  // encodeHeader's caller), so a private file stays private both ways, only
  // as it takes its name.
  const bool early = out.open(target ? target->path : proposed, kPrivateMode);
  if (!early) {
    bool readError;
    const bool intact = fileChecksumMatches(fd_, size_, readError);
    if (readError) return unreadable(true, errno);
    if (!intact) return invalidChecksum();
    if (!target) target = ChooseOutputPath(t_);
    if (!target) return t_.outcome.status == FileStatus::Skipped ? 0 : 1;  // skipped by the user, or refused
    if (!out.open(target->path, kPrivateMode)) return cannotOpenOutput(target->path, out.error());
  }

  int error = 0;
  switch (DecryptBody(fd_, size_, prefix, headerLength, t_, header, out.fd(), &error)) {
    case BodyRead::Ok: break;
    case BodyRead::Cancelled: return cancelFile(t_);  // nothing written; the run stops
    case BodyRead::ReadError: return unreadable(true, 0);
    case BodyRead::ChecksumMismatch: return invalidChecksum();
    case BodyRead::BadData: return cannotRead();
    case BodyRead::WriteError: return cannotProcess(target ? target->path : proposed, error);
  }

  if (!target) {
    target = ChooseOutputPath(t_);
    if (!target) return t_.outcome.status == FileStatus::Skipped ? 0 : 1;  // skipped by the user, or refused
    if (target->path != proposed && !out.retarget(target->path)) {
      // Another folder: the finished plaintext is copied there.
      AtomicFile moved(job_.syncOutputs, job_.directorySyncs.get());
      if (!moved.open(target->path, kPrivateMode)) return cannotOpenOutput(target->path, moved.error());
      if (!copyFile(out.fd(), moved.fd())) return cannotProcess(target->path, errno);
      moved.setPermissions(mode_);  // refused by the file system: the narrower bits stay
      if (!moved.commit(target->mayReplace)) return notCommitted(moved, target->path);
      return written(target->path);
    }
  }
  out.setPermissions(mode_);  // refused by the file system: the narrower bits stay
  if (!out.commit(target->mayReplace)) return notCommitted(out, target->path);
  return written(target->path);
}

}  // namespace

int DecryptOneFile(FileTask* task) { return Decryption(*task).run(); }

}  // namespace kv
