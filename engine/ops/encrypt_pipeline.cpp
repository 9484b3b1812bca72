// The worker step that turns one source file into one encrypted file.

#include <sys/stat.h>

#include <mutex>
#include <new>
#include <string>

#include "engine/cipher/cipher_id.h"
#include "engine/job/file_task.h"
#include "engine/job/host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/mode_transform.h"
#include "engine/keys/key_derivation.h"
#include "engine/ops/compression.h"
#include "engine/ops/file_format.h"
#include "engine/ops/output_choice.h"
#include "engine/ops/pipelines.h"
#include "engine/ops/source_file.h"
#include "engine/ops/wipe.h"
#include "engine/settings/settings.h"
#include "platform/byte_buffer.h"
#include "shared/byte_statistics.h"

namespace kv {

namespace {

// Lengths in the file are 32-bit, and ECB/CBC pad to whole blocks.
constexpr uint64_t kMaxSourceLength = 0xFFFFFFF8u;

constexpr const char* kInvalidMethod =
    "The encryption method is not one of the methods 1 to 20, so nothing was written: ";
constexpr const char* kChangedNotWiped =
    "The file changed while it was encrypted, so it was kept and not wiped: ";
constexpr const char* kEncryptedNotRemoved =
    "The file was encrypted and the original overwritten, but its name could not be removed: ";
constexpr const char* kWipeCancelled = "The file was encrypted; the wipe of the original was cancelled: ";

// "Compress": 0 never, 1 always, 2 when the source's byte spread says so.
bool shouldCompress(uint8_t setting, const ByteBuffer& source) {
  if (setting != 2) return (setting & 1) != 0;
  ByteStatistics statistics;
  countByteStatistics(source.data(), source.length(), statistics);
  return IsCompressible(&statistics);
}

// The answer to a source that cannot be read or held: a notice, then the
// per-file question.
int cannotOpen(FileTask& t, const std::string& sourcePath, bool outOfMemory) {
  if (outOfMemory) {
    t.host->messageBox("Cannot open file.", "Korvessan", MessageButtons::Ok, MessageIcon::Warning, 0);
  }
  t.errorText = continueQuestion("Cannot open the file: ", sourcePath);
  return 1;
}

// Opens and sizes the source without reading it: 0, or 1 with the task's
// error text set.
int openSource(FileTask& t, const std::string& sourcePath, SourceFile& source) {
  switch (source.open(sourcePath, kMaxSourceLength, 8)) {
    case SourceOpen::Ok: return 0;
    case SourceOpen::TooLarge:
      t.errorText = continueQuestion("The file is too large to encrypt: ", sourcePath);
      return 1;
    case SourceOpen::NotRegular: t.errorText = continueQuestion(kNotRegularFile, sourcePath); return 1;
    case SourceOpen::CannotOpen: return cannotOpen(t, sourcePath, false);
  }
  return 1;
}

// Reads the opened source into `data`: 0, or 1 with the task's error text set.
int readSource(FileTask& t, const std::string& sourcePath, SourceFile& source, ByteBuffer& data) {
  switch (source.read(data)) {
    case SourceRead::Ok: return 0;
    case SourceRead::TooLarge:
      t.errorText = continueQuestion("The file is too large to encrypt: ", sourcePath);
      return 1;
    case SourceRead::OutOfMemory: return cannotOpen(t, sourcePath, true);
    case SourceRead::ReadError: return cannotOpen(t, sourcePath, false);
  }
  return 1;
}

// A job whose method number does not name the transforms it runs would
// write a file that no one can decrypt.
bool methodIsConsistent(const JobSettings& job) {
  return isValidMethod(job.method) && job.encrypt != nullptr && job.encrypt == encryptTransformOf(job.method);
}

// Compresses the source when the setting says so, then encrypts it into the
// header's body. 0 done, 1 cancelled, -1 out of memory.
int compressAndEncrypt(FileTask& t, uint8_t compressSetting, ByteBuffer& source, FileHeader& header) {
  JobSettings& job = *t.jobSettings;
  try {
    ByteBuffer compressed;
    if (shouldCompress(compressSetting, source) &&
        compressData(source.data(), source.length(), compressed, header.compressedLength) == 0) {
      header.flags |= kFlagCompressed;
      source = std::move(compressed);
      source.reserve(header.compressedLength + 8);
    }
    const uint32_t length = source.length();
    header.body.reserve(length + 8);  // room for the padding without a copy
    header.body.setTo(length);
    return job.encrypt(source, t, header.body, length);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace

int EncryptOneFile(FileTask* task) {
  FileTask& t = *task;
  JobSettings& job = *t.jobSettings;
  KeyMaterial& keys = *t.keyMaterial;
  FileHeader header;
  const uint8_t compressSetting = job.compressOverride ? *job.compressOverride : ReadCompressSetting();

  std::string sourcePath;
  {
    std::lock_guard<std::mutex> guard(EngineLock);
    sourcePath = t.path;
  }

  if (!methodIsConsistent(job)) {
    t.errorText = continueQuestion(kInvalidMethod, sourcePath);
    return 1;
  }

  if (keys.userKey == 0) {
    keys.key.growTo(job.keyLength, true);
    keys.iv.growTo(job.blockLength, true);
    if (!DeriveSaltAndCheck(keys, job)) {
      t.errorText = continueQuestion("Cannot process the file: ", sourcePath);
      return 1;
    }
  }

  // The source is opened and sized before the output name is settled, so
  // an unreadable or oversized file never asks for one; it is read only
  // once the name is known, so a cancelled save dialog reads nothing.
  SourceFile sourceFile;
  if (openSource(t, sourcePath, sourceFile) != 0) return 1;
  const struct stat openedStatus = sourceFile.status();

  const std::optional<OutputChoice> output = ChooseOutputPath(t);
  if (!output) return 0;  // the user cancelled the save dialog: skip the file

  ByteBuffer source;
  if (readSource(t, sourcePath, sourceFile, source) != 0) return 1;
  header.originalLength = source.length();
  // A source that changed after it was opened (while the name was asked)
  // is encrypted as it was read, and is not wiped either.
  const bool changedBeforeRead = !sameFileState(openedStatus, sourceFile.status());
  const struct stat sourceStatus = sourceFile.status();

  const int encrypted = compressAndEncrypt(t, compressSetting, source, header);
  if (encrypted < 0) return cannotOpen(t, sourcePath, true);
  if (encrypted != 0) return 1;  // cancelled: nothing written; the run stops
  source.release();

  if (WriteEncryptedFile(output->path, sourcePath, t, header, output->mayReplace, sourceStatus.st_mode) !=
      0) {
    t.errorText = continueQuestion("Cannot write the file: ", output->path);
    return 1;
  }
  job.protectedPaths.add(output->path);
  header.body.release();

  // The source goes only now that its encrypted file is complete and synced,
  // and only when it is still the file that was read: a file that changed
  // meanwhile holds data the encrypted file lacks.
  const uint8_t wipeSetting = job.wipeOverride ? *job.wipeOverride : ReadWipeSetting();
  if (wipeSetting == 0) return 0;
  struct stat now;
  if (changedBeforeRead || ::stat(sourcePath.c_str(), &now) != 0 || !sameFileState(sourceStatus, now)) {
    t.errorText = continueQuestion(kChangedNotWiped, sourcePath);
    return 1;
  }
  switch (wipeSingleFile(sourcePath, t)) {
    case WipeResult::Wiped: return 0;
    case WipeResult::Cancelled: t.errorText = continueQuestion(kWipeCancelled, sourcePath); return 1;
    case WipeResult::NotRemoved: t.errorText = continueQuestion(kEncryptedNotRemoved, sourcePath); return 1;
    case WipeResult::Failed: break;
  }
  t.errorText = continueQuestion("The file was encrypted, but the original could not be wiped: ", sourcePath);
  return 1;
}

}  // namespace kv
