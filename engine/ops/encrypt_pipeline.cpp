// The worker step that turns one source file into one encrypted file.

#include <mutex>
#include <new>
#include <string>

#include "engine/job/file_task.h"
#include "engine/job/host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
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

// Reads the source into `source`: 0, or 1 with the task's error text set.
int readSource(FileTask& t, const std::string& sourcePath, ByteBuffer& source) {
  switch (readWholeFile(sourcePath, source, kMaxSourceLength, 8)) {
    case SourceRead::Ok: return 0;
    case SourceRead::TooLarge:
      t.errorText = continueQuestion("The file is too large to encrypt: ", sourcePath);
      return 1;
    case SourceRead::OutOfMemory: return cannotOpen(t, sourcePath, true);
    case SourceRead::CannotOpen:
    case SourceRead::ReadError: return cannotOpen(t, sourcePath, false);
  }
  return 1;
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

  if (keys.userKey == 0) {
    keys.key.growTo(job.keyLength, true);
    keys.iv.growTo(job.blockLength, true);
    if (!DeriveSaltAndCheck(keys, job)) {
      t.errorText = continueQuestion("Cannot process the file: ", sourcePath);
      return 1;
    }
  }

  // The source is read before the output name is settled, so an unreadable
  // or oversized file never asks for one.
  ByteBuffer source;
  if (readSource(t, sourcePath, source) != 0) return 1;
  header.originalLength = source.length();

  const std::optional<OutputChoice> output = ChooseOutputPath(t);
  if (!output) return 0;  // the user cancelled the save dialog: skip the file

  const int encrypted = compressAndEncrypt(t, compressSetting, source, header);
  if (encrypted < 0) return cannotOpen(t, sourcePath, true);
  if (encrypted != 0) return 1;  // cancelled: nothing written; the run stops
  source.release();

  if (WriteEncryptedFile(output->path, sourcePath, t, header, output->mayReplace) != 0) {
    t.errorText = continueQuestion("Cannot write the file: ", output->path);
    return 1;
  }
  job.protectedPaths.add(output->path);
  header.body.release();

  // The source goes only now that its encrypted file is complete and synced.
  const uint8_t wipeSetting = job.wipeOverride ? *job.wipeOverride : ReadWipeSetting();
  if (wipeSetting != 0 && !wipeSingleFile(sourcePath, t)) {
    t.errorText =
        continueQuestion("The file was encrypted, but the original could not be wiped: ", sourcePath);
    return 1;
  }
  return 0;
}

}  // namespace kv
