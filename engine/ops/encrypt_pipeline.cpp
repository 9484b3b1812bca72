// The worker step that turns one source file into one encrypted file.

#include <mutex>
#include <new>
#include <string>

#include "engine/ops/byte_buffer.h"
#include "engine/ops/compression.h"
#include "engine/ops/file_format.h"
#include "engine/ops/file_task.h"
#include "engine/ops/host.h"
#include "engine/ops/job_settings.h"
#include "engine/ops/key_derivation.h"
#include "engine/ops/key_material.h"
#include "engine/ops/pipelines.h"
#include "engine/ops/source_file.h"
#include "engine/ops/wipe.h"
#include "engine/ui/settings.h"
#include "shared/byte_statistics.h"

namespace kv {

namespace {

// Lengths in the file are 32-bit, and ECB/CBC pad to whole blocks.
constexpr uint64_t kMaxSourceLength = 0xFFFFFFF8u;

bool shouldCompress(uint8_t setting, const std::string& sourcePath) {
  if (setting != 2) return (setting & 1) != 0;
  ByteStatistics statistics;
  // A file that vanished between the two reads is not compressed.
  if (gatherByteStatistics(sourcePath, statistics) != 0) return false;
  return IsCompressible(&statistics);
}

}  // namespace

int EncryptOneFile(FileTask* task) {
  FileTask& t = *task;
  JobSettings& job = *t.jobSettings;
  KeyMaterial& keys = *t.keyMaterial;
  Host& host = *t.host;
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
  switch (readWholeFile(sourcePath, source, kMaxSourceLength, 8)) {
    case SourceRead::Ok: break;
    case SourceRead::TooLarge:
      t.errorText = continueQuestion("The file is too large to encrypt: ", sourcePath);
      return 1;
    case SourceRead::OutOfMemory:
      host.messageBox("Cannot open file.", "Korvessan", MessageButtons::Ok, MessageIcon::Warning, 0);
      t.errorText = continueQuestion("Cannot open the file: ", sourcePath);
      return 1;
    case SourceRead::CannotOpen:
    case SourceRead::ReadError:
      t.errorText = continueQuestion("Cannot open the file: ", sourcePath);
      return 1;
  }
  header.originalLength = source.length();

  const std::optional<OutputChoice> output = ChooseOutputPath(t);
  if (!output) return 0;  // the user cancelled the save dialog: skip the file

  int cancelled;
  try {
    ByteBuffer compressed;
    if (shouldCompress(compressSetting, sourcePath) &&
        compressData(source.data(), source.length(), compressed, header.compressedLength) == 0) {
      header.flags |= kFlagCompressed;
      source = std::move(compressed);
      source.reserve(header.compressedLength + 8);
    }
    const uint32_t length = source.length();
    header.body.reserve(length + 8);  // room for the padding without a copy
    header.body.setTo(length);
    cancelled = job.encrypt(source, t, header.body, length);
  } catch (const std::bad_alloc&) {
    host.messageBox("Cannot open file.", "Korvessan", MessageButtons::Ok, MessageIcon::Warning, 0);
    t.errorText = continueQuestion("Cannot open the file: ", sourcePath);
    return 1;
  }
  if (cancelled != 0) return 1;  // nothing written; the run stops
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
