// The worker step that turns one encrypted file back into its original.

#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "engine/cipher/cipher_id.h"
#include "engine/cipher/select_method.h"
#include "engine/ops/byte_buffer.h"
#include "engine/ops/compression.h"
#include "engine/ops/file_format.h"
#include "engine/ops/file_task.h"
#include "engine/ops/host.h"
#include "engine/ops/job_settings.h"
#include "engine/ops/key_derivation.h"
#include "engine/ops/key_material.h"
#include "engine/ops/operation_code.h"
#include "engine/ops/pipelines.h"
#include "engine/ops/progress_window.h"
#include "engine/ops/source_file.h"
#include "engine/ui/settings.h"
#include "platform/atomic_file.h"

namespace kv {

namespace {

// Method and flags bytes, then at least the trailer.
constexpr uint32_t kMinimumFileLength = 2 + kTrailerLength;
// Offset of the first encrypted field in a password file.
constexpr uint32_t kPasswordFieldsOffset = 18;

std::string question(const char* what, const std::string& path) {
  return std::string(what) + "\n\n" + path + "\n\nContinue?";
}

WindowRef progressOwner(const FileTask& task) {
  return task.progressWindow != nullptr ? task.progressWindow->handle() : 0;
}

}  // namespace

int DecryptOneFile(FileTask* task) {
  FileTask& t = *task;
  JobSettings& job = *t.jobSettings;
  KeyMaterial& keys = *t.keyMaterial;
  Host& host = *t.host;
  FileHeader header;

  std::string sourcePath;
  {
    std::lock_guard<std::mutex> guard(EngineLock);
    sourcePath = t.path;
  }
  const std::string cannotRead = question("Cannot read the file: ", sourcePath);

  // The whole file is read once; its trailer is checked before anything in
  // it is trusted.
  ByteBuffer file;
  SourceRead read;
  try {
    read = readWholeFile(sourcePath, file, UINT32_MAX - 8, 8);
  } catch (const std::bad_alloc&) {
    read = SourceRead::OutOfMemory;
  }
  switch (read) {
    case SourceRead::Ok: break;
    case SourceRead::TooLarge:
    case SourceRead::OutOfMemory: t.errorText = cannotRead; return 1;
    case SourceRead::CannotOpen:
    case SourceRead::ReadError:
      host.messageBox(
          read == SourceRead::CannotOpen ? "Cannot write checksum for file" : "Cannot open the file.",
          "Error", MessageButtons::Ok, MessageIcon::None, 0);
      host.messageBox("Invalid checksum. File may be corrupted.", "Korvessan", MessageButtons::Ok,
                      MessageIcon::Warning, progressOwner(t));
      return 0;
  }
  if (file.length() < kMinimumFileLength) {
    t.errorText = cannotRead;
    return 1;
  }
  if (!checksumMatches(file)) {
    host.messageBox("Invalid checksum. File may be corrupted.", "Korvessan", MessageButtons::Ok,
                    MessageIcon::Warning, progressOwner(t));
    return 0;
  }

  header.flags = file[1] & 7;
  const bool userKey = (header.flags & kFlagUserKey) != 0;
  keys.userKey = userKey ? -1 : 0;
  if (userKey && t.op == DecryptWithPassword) {
    // Without a key the header would decrypt to garbage.
    host.messageBox("This file is not encrypted with password.", "Korvessan", MessageButtons::Ok,
                    MessageIcon::None, progressOwner(t));
    return 0;
  }
  if (!isValidMethod(file[0])) {
    t.errorText = cannotRead;
    return 1;
  }
  job.method = file[0];
  SelectMethod(job);
  ReadOverwriteSetting(job);

  if (!userKey) {
    // A user-key run has no passphrase, and deriving one would replace the
    // user's key for the rest of the run.
    if (t.op == DecryptWithUserKey) {
      host.messageBox("Invalid password.", "Korvessan", MessageButtons::Ok, MessageIcon::Warning, 0);
      return 0;
    }
    if (file.length() < kPasswordFieldsOffset + kTrailerLength) {
      t.errorText = cannotRead;
      return 1;
    }
    keys.key.growTo(job.keyLength, true);
    keys.iv.growTo(job.blockLength, true);
    std::memcpy(keys.saltDigest.data(), file.data() + kSaltOffset, kSaltLength);
    std::memcpy(keys.checkDigest.data(), file.data() + kCheckOffset, job.blockLength);
    if (!VerifyPassphrase(keys, job)) {
      host.messageBox("Invalid password.", "Korvessan", MessageButtons::Ok, MessageIcon::Warning, 0);
      return 0;
    }
  }

  ByteBuffer output;
  try {
    ByteBuffer body;
    switch (ReadEncryptedFile(sourcePath, file, body, t, header)) {
      case ReadResult::Ok: break;
      case ReadResult::Failed: t.errorText = cannotRead; return 1;
      case ReadResult::Cancelled: return 1;  // nothing written; the run stops
    }
    file.release();
    if ((header.flags & kFlagCompressed) != 0) {
      // Decompression must give back exactly the stored length.
      if (decompressData(body.data(), header.compressedLength, output, header.originalLength) != 0) {
        t.errorText = cannotRead;
        return 1;
      }
    } else {
      body.shrinkTo(header.originalLength);
      output = std::move(body);
    }
  } catch (const std::bad_alloc&) {
    t.errorText = cannotRead;
    return 1;
  }

  const std::optional<OutputChoice> target = ChooseOutputPath(t);
  if (!target) return 0;  // the user cancelled the save dialog: skip the file

  AtomicFile out;
  if (!out.open(target->path)) {
    host.messageBox("Cannot open file.", "Korvessan", MessageButtons::Ok, MessageIcon::Warning, 0);
    t.errorText = question("Cannot process the file: ", sourcePath);
    return 1;
  }
  if (!out.write(output.data(), output.length()) || !out.commit(target->mayReplace)) {
    t.errorText = question("Cannot process the file: ", sourcePath);
    return 1;
  }
  job.protectedPaths.add(target->path);
  return 0;
}

}  // namespace kv
