// The worker step that turns one source file into one encrypted file.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "engine/cipher/cipher_id.h"
#include "engine/job/file_task.h"
#include "engine/job/host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/task_modes.h"
#include "engine/keys/key_derivation.h"
#include "engine/modes/mode_stream.h"
#include "engine/modes/mode_transform.h"
#include "engine/ops/chunk_io.h"
#include "engine/ops/compression.h"
#include "engine/ops/encrypting_sink.h"
#include "engine/ops/file_format.h"
#include "engine/ops/output_choice.h"
#include "engine/ops/parallel_deflate.h"
#include "engine/ops/pipelines.h"
#include "engine/ops/source_file.h"
#include "engine/ops/wipe.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "platform/byte_buffer.h"
#include "platform/directory_syncs.h"
#include "shared/byte_statistics.h"

namespace kv {

namespace {

// A source that cannot be read or held.
int cannotOpen(FileTask& t, bool outOfMemory, int error = 0) {
  return failFile(t, outOfMemory ? FileProblem::CannotOpenNoMemory : FileProblem::CannotOpen, std::string(),
                  error);
}

// A read of the source that failed or came short. When the file's status
// is no longer the one taken as its reading began, it changed meanwhile
// (shrank, most likely): that is told rather than a bare read failure.
// Nothing was written.
int readFailed(FileTask& t, int fd, const struct stat& readStatus) {
  struct stat now;
  if (::fstat(fd, &now) == 0 && !sameFileState(readStatus, now))
    return failFile(t, FileProblem::ChangedUnfinished);
  return cannotOpen(t, false);
}

// Opens and sizes the source without reading it: 0, or 1 with the task's
// outcome set. A source longer than `maxLength` is too large.
int openSource(FileTask& t, const std::string& sourcePath, uint64_t maxLength, SourceFile& source) {
  // Read in chunks: no room past the file's end is needed.
  switch (source.open(sourcePath, maxLength, 0)) {
    case SourceOpen::Ok: return 0;
    case SourceOpen::TooLarge: return failFile(t, FileProblem::TooLarge);
    case SourceOpen::NotRegular: return failFile(t, FileProblem::NotRegularFile);
    case SourceOpen::InUse: return failFile(t, FileProblem::InUse);
    case SourceOpen::CannotOpen: return cannotOpen(t, false, source.error());
  }
  return 1;
}

// A job whose method number does not name the transforms it runs would
// write a file that no one can decrypt.
bool methodIsConsistent(const JobSettings& job) {
  return isValidMethod(job.method) && job.encrypt != nullptr && job.encrypt == encryptTransformOf(job.method);
}

enum class Step { Done, Cancelled, ReadError, WriteError, OutOfMemory };

// zlib level 4: on text about three times as fast as level 6 for about 6 %
// more output (measured in bench/README.md); any level gives a stream that
// one-shot `uncompress` restores.
constexpr int kCompressionLevel = 4;

// The file's percents are shared by its steps: the scan, when it runs,
// takes them up to kScanEnd; the encryption, with the compression that
// feeds it when there is one, the rest.
constexpr int32_t kScanEnd = 20;

// "Compress": 0 never, 1 always, 2 when the source's byte spread says so
// (one pass over the file to count its bytes; `percent` is then kScanEnd).
// A source whose compressed form might not fit a 32-bit length is never
// compressed.
Step shouldCompress(FileTask& t, uint8_t setting, int fd, uint32_t length, bool& compress, int32_t& percent) {
  compress = false;
  if (compressionCapacity(length) > UINT32_MAX) return Step::Done;
  if (setting != 2) {
    compress = (setting & 1) != 0;
    return Step::Done;
  }
  StageProgress progress(t, percent, kScanEnd, length);
  ChunkReader reader(fd, 0, length, kFileChunk);
  ByteStatistics total;
  for (ChunkReader::Chunk chunk = reader.next(); chunk.size != 0; chunk = reader.next()) {
    for (uint32_t at = 0; at < chunk.size; at += StageProgress::kPiece) {
      const uint32_t size = std::min(chunk.size - at, StageProgress::kPiece);
      ByteStatistics piece;
      countByteStatistics(chunk.data + at, size, piece);
      for (int v = 0; v < 256; ++v) total.counts[v] += piece.counts[v];
      if (!progress.advance(size)) return Step::Cancelled;
    }
  }
  if (reader.failed()) return Step::ReadError;
  total.length = length;
  compress = IsCompressible(&total);
  percent = kScanEnd;
  return Step::Done;
}

// Deflates `length` bytes of the source and encrypts the stream as it
// comes into `out` from `offset` on: the compressed plaintext is never
// stored. `compressedLength` receives the stream's length, `adler` the
// checksum of what was written, `written` its length and `writeError` the
// errno of a failed write. Failed deflation (no memory, or a stream longer
// than `maxCompressed`, too long for the file) leaves `compressed` false,
// with part of `out` written. The percent moves from `percent` on to 100.
Step compressAndEncrypt(FileTask& t, int fd, uint32_t length, uint64_t maxCompressed, int out,
                        uint64_t offset, int32_t& percent, uint32_t& compressedLength, bool& compressed,
                        uint32_t& adler, uint64_t& written, int& writeError) {
  compressed = false;
  const uint8_t method = t.run.jobSettings->method;
  // No progress points of its own: the bytes deflated tell the percent.
  TaskProgress silent(t);
  const std::unique_ptr<ModeStream> stream =
      makeEncryptStream(method, modeKeyOf(*t.run.keyMaterial), silent, 0);
  StageProgress progress(t, percent, 100, length);
  ChunkReader reader(fd, 0, length, kFileChunk);
  ChunkWriter writer(out, offset, compressionCapacity(length) + 8, kFileChunk, ChunkSum::Adler32);
  EncryptingSink sink(*stream, writer, padsToBlocks(method), maxCompressed);
  bool deflated = true;
  {
    ParallelDeflate deflate([&](const uint8_t* data, size_t size) { return sink.put(data, size); },
                            /*threads=*/0, kCompressionLevel);
    for (ChunkReader::Chunk chunk = reader.next(); chunk.size != 0 && deflated; chunk = reader.next()) {
      // Fed in pieces, so a Cancel is seen while a chunk is deflated; the
      // stream does not depend on how its input is cut.
      for (uint32_t at = 0; at < chunk.size && deflated; at += StageProgress::kPiece) {
        const uint32_t size = std::min(chunk.size - at, StageProgress::kPiece);
        deflated = deflate.write(chunk.data + at, size);
        if (!progress.advance(size)) return Step::Cancelled;
      }
    }
    if (reader.failed()) return Step::ReadError;
    deflated = deflated && deflate.finish();
  }
  deflated = deflated && sink.close();
  if (!writer.finish()) {
    writeError = writer.error();
    return Step::WriteError;
  }
  if (!deflated) return Step::Done;  // too long, or no memory: stored as it is
  percent = 100;
  compressedLength = static_cast<uint32_t>(sink.length());
  compressed = true;
  adler = writer.adler();
  written = writer.written();
  return Step::Done;
}

// Encrypts `length` bytes of `fd` into `out` from `offset` on; `adler`
// receives the checksum of what was written and `written` its length. The
// percent moves on from `startPercent`, where the steps before it left it.
Step encryptBody(FileTask& t, int fd, uint32_t length, int out, uint64_t offset, int32_t startPercent,
                 uint32_t& adler, uint64_t& written, int& writeError) {
  const uint8_t method = t.run.jobSettings->method;
  TaskProgress progress(t);
  const std::unique_ptr<ModeStream> stream = makeEncryptStream(
      method, modeKeyOf(*t.run.keyMaterial), progress, transformBlocks(method, true, length));
  stream->startProgressAt(startPercent);
  const bool padsOutput = padsToBlocks(method);
  ChunkReader reader(fd, 0, length, kFileChunk);
  ChunkWriter writer(out, offset, uint64_t{length} + 8, kFileChunk, ChunkSum::Adler32);
  for (ChunkReader::Chunk chunk = reader.next(); chunk.size != 0; chunk = reader.next()) {
    // Only the last chunk may end inside a block: its pad bytes are zero.
    const uint32_t blocks = (chunk.size + 7) / 8;
    std::memset(chunk.data + chunk.size, 0, 8 * blocks - chunk.size);
    uint8_t* buffer = writer.buffer();
    if (buffer == nullptr) break;
    if (stream->process(chunk.data, buffer, blocks) != 0) return Step::Cancelled;
    writer.submit(buffer, padsOutput ? 8 * blocks : chunk.size);
  }
  if (reader.failed()) return Step::ReadError;
  if (!writer.finish()) {
    writeError = writer.error();
    return Step::WriteError;
  }
  adler = writer.adler();
  written = writer.written();
  return Step::Done;
}

// Writes the header before the body and the trailer after it, with the
// checksum of both: 0, or 1 with the outcome set when a write failed.
int finishFile(FileTask& t, const std::string& sourcePath, const std::string& outputPath, FileHeader& header,
               uint32_t headerLength, uint32_t bodyAdler, uint64_t bodyLength, AtomicFile& out) {
  uint8_t bytes[kMaxHeaderLength];
  uint32_t size = 0;
  if (encodeHeader(sourcePath, t, header, bytes, size) != 0 || size != headerLength)
    return failFile(t, FileProblem::CannotWrite, outputPath);
  if (!pwriteFully(out.fd(), bytes, size, 0)) return failFile(t, FileProblem::CannotWrite, outputPath, errno);
  uint8_t trailer[kTrailerLength];
  putTrailer(trailer, adler32Join(adler32Update(1, bytes, size), bodyAdler, bodyLength));
  if (!pwriteFully(out.fd(), trailer, kTrailerLength, headerLength + bodyLength))
    return failFile(t, FileProblem::ChecksumNotWritten, outputPath, errno);
  return 0;
}

}  // namespace

int EncryptOneFile(FileTask* task) {
  FileTask& t = *task;
  JobSettings& job = *t.run.jobSettings;
  KeyMaterial& keys = *t.run.keyMaterial;
  FileHeader header;
  const uint8_t compressSetting = job.compressOverride ? *job.compressOverride : ReadCompressSetting();

  std::string sourcePath;
  {
    std::lock_guard<std::mutex> guard(t.run.EngineLock);
    sourcePath = t.path;
  }

  if (!methodIsConsistent(job)) return failFile(t, FileProblem::InvalidMethod);

  if (keys.userKey == 0) {
    keys.key.growTo(job.keyLength, true);
    keys.iv.growTo(job.blockLength, true);
    if (!DeriveSaltAndCheck(keys, job)) return failFile(t, FileProblem::CannotProcess);
  }

  // The source is opened and sized before the output name is settled, so
  // an unreadable or oversized file never asks for one; it is read only
  // once the name is known, so a cancelled save dialog reads nothing. It is
  // oversized when its encrypted file, header and trailer included, would
  // be longer than any reader takes; it is then never written, nor wiped.
  const uint64_t maxLength = maxEncryptableLength(job.method, encodedHeaderLength(t, sourcePath, false));
  SourceFile sourceFile;
  if (openSource(t, sourcePath, maxLength, sourceFile) != 0) return 1;
  const struct stat openedStatus = sourceFile.status();

  const std::optional<OutputChoice> output = ChooseOutputPath(t);
  if (!output) return t.outcome.status == FileStatus::Skipped ? 0 : 1;  // skipped by the user, or refused
  t.outcome.output = output->path;

  // What is encrypted is the file as it is now, after the dialog.
  switch (sourceFile.restat()) {
    case SourceRead::Ok: break;
    case SourceRead::TooLarge: return failFile(t, FileProblem::TooLarge);
    default: return cannotOpen(t, false);
  }
  const struct stat readStatus = sourceFile.status();
  const int fd = sourceFile.fd();
  const uint32_t length = sourceFile.length();
  header.originalLength = length;
  try {
    bool compress = false;
    int32_t percent = 0;  // where the steps before the body left the percent
    switch (shouldCompress(t, compressSetting, fd, length, compress, percent)) {
      case Step::Done: break;
      case Step::Cancelled: return cancelFile(t);  // nothing written; the run stops
      default: return readFailed(t, fd, readStatus);
    }

    AtomicFile out(job.syncOutputs, job.directorySyncs.get());
    // Created with the source's bits less the umask, then given the source's
    // own bits; where a file system refuses the change, the narrower ones stay.
    const mode_t sourceMode = sourceFile.status().st_mode;
    auto cannotWrite = [&](int error) { return failFile(t, FileProblem::CannotWrite, output->path, error); };
    if (!out.open(output->path, sourceMode & kPermissionBits)) return cannotWrite(out.error());
    out.setPermissions(sourceMode);

    uint8_t bytes[kMaxHeaderLength];
    uint32_t headerLength = 0;
    uint32_t bodyAdler = 1;
    uint64_t written = 0;
    int writeError = 0;
    bool compressed = false;
    if (compress) {
      header.flags |= kFlagCompressed;
      if (encodeHeader(sourcePath, t, header, bytes, headerLength) != 0) return cannotWrite(0);
      // A compressed stream too long for the file is not used: the source,
      // which fits, is stored as it is.
      const uint64_t maxCompressed = maxEncryptableLength(job.method, headerLength);
      switch (compressAndEncrypt(t, fd, length, maxCompressed, out.fd(), headerLength, percent,
                                 header.compressedLength, compressed, bodyAdler, written, writeError)) {
        case Step::Done: break;
        case Step::Cancelled: return cancelFile(t);  // nothing written; the run stops
        case Step::WriteError: return cannotWrite(writeError);
        default: return readFailed(t, fd, readStatus);
      }
      if (!compressed) {
        header.flags &= static_cast<uint8_t>(~kFlagCompressed);
        header.compressedLength = 0;
        if (::ftruncate(out.fd(), 0) != 0) return cannotWrite(errno);
      }
    }
    if (!compressed) {
      if (encodeHeader(sourcePath, t, header, bytes, headerLength) != 0) return cannotWrite(0);
      switch (encryptBody(t, fd, length, out.fd(), headerLength, percent, bodyAdler, written, writeError)) {
        case Step::Done: break;
        case Step::Cancelled: return cancelFile(t);  // nothing written; the run stops
        case Step::WriteError: return cannotWrite(writeError);
        case Step::OutOfMemory: return cannotOpen(t, true);
        case Step::ReadError: return readFailed(t, fd, readStatus);
      }
    }
    if (finishFile(t, sourcePath, output->path, header, headerLength, bodyAdler, written, out) != 0) return 1;
    if (!out.commit(output->mayReplace)) {
      if (out.targetInUse()) return failFile(t, FileProblem::InUse, output->path);
      if (out.targetNotRegular()) return failFile(t, FileProblem::OutputNotRegularFile, output->path);
      return cannotWrite(out.error());
    }
  } catch (const std::bad_alloc&) {
    return cannotOpen(t, true);
  }
  job.protectedPaths.add(output->path);
  t.outcome.outputWritten = true;

  // A source that changed after it was opened (while the name was asked, or
  // while it was read) is not wiped: its encrypted file may lack data.
  struct stat afterRead;
  const bool changedWhileRead = ::fstat(fd, &afterRead) != 0 || !sameFileState(readStatus, afterRead);
  const bool changedBeforeRead = !sameFileState(openedStatus, readStatus) || changedWhileRead;
  const struct stat sourceStatus = readStatus;
  sourceFile.close();

  // The source goes only now that its encrypted file is complete and synced,
  // and only when it is still the file that was read: a file that changed
  // meanwhile holds data the encrypted file lacks.
  const uint8_t wipeSetting = job.wipeOverride ? *job.wipeOverride : ReadWipeSetting();
  // Without a wipe, a file that changed while it was read is kept as it is,
  // and so is its encrypted file, which may not hold what the file now does.
  if (wipeSetting == 0) return changedWhileRead ? failFile(t, FileProblem::ChangedWhileRead) : 0;
  struct stat now;
  if (changedBeforeRead || ::stat(sourcePath.c_str(), &now) != 0 || !sameFileState(sourceStatus, now))
    return failFile(t, FileProblem::ChangedNotWiped);
  // The encrypted file's name is made durable before its source goes.
  if (job.directorySyncs) job.directorySyncs->flushFor(output->path);
  // The wipe keeps its first system error in the outcome: the reason told.
  t.outcome.systemError = 0;
  const WipeResult wiped = wipeSingleFile(sourcePath, t);
  const int error = t.outcome.systemError;
  switch (wiped) {
    case WipeResult::Wiped: t.outcome.sourceWiped = true; return 0;
    case WipeResult::Cancelled: return failFile(t, FileProblem::SourceWipeCancelled);
    case WipeResult::NotRemoved: return failFile(t, FileProblem::SourceNotRemoved, {}, error);
    case WipeResult::Replaced: return failFile(t, FileProblem::SourceReplaced);
    case WipeResult::InUse:
    case WipeResult::Failed: break;
  }
  return failFile(t, FileProblem::SourceNotWiped, {}, error);
}

}  // namespace kv
