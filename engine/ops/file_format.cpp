#include "engine/ops/file_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/job/file_task.h"
#include "engine/job/host.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/job/task_modes.h"
#include "engine/modes/mode_stream.h"
#include "engine/modes/mode_transform.h"
#include "engine/ops/chunk_io.h"
#include "engine/ops/progress_window.h"
#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "platform/secure_zero.h"

namespace kv {

namespace {

constexpr uint32_t kNameLimit = 255;
// A compressed stream cannot expand by more than about 1032:1 (deflate's
// maximum ratio), so larger stated lengths are impossible.
constexpr uint64_t kMaxExpansion = 1032;
constexpr uint64_t kExpansionSlack = 64;

void putLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// One header field through the OFB transform of the file's cipher; every
// field starts again from the IV.
void cryptField(ModeTransform transform, FileTask& task, const uint8_t* in, uint32_t length, uint8_t* out) {
  if (length == 0) return;
  ByteBuffer input(in, length);
  ByteBuffer output(length);
  TaskProgress progress(task);
  transform(input, modeKeyOf(*task.run.keyMaterial), progress, output, length);
  std::memcpy(out, output.data(), length);
}

bool isAcceptableStoredName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// The flags byte of a file the run writes.
int32_t headerFlags(const FileTask& task, bool compressed) {
  const bool userKey = (task.run.keyMaterial->userKey & 1) != 0;
  return (compressed ? kFlagCompressed : 0) | (userKey ? kFlagUserKey : 0) |
         (userKey && (task.run.jobSettings->saveKeyId & 1) != 0 ? kFlagKeyId : 0);
}

}  // namespace

uint32_t encodedHeaderLength(const FileTask& task, const std::string& sourcePath, bool compressed) {
  // The key ID or the salt and check, then the encrypted fields: the
  // original length, the compressed length, the name's length and the name.
  const auto name = static_cast<uint32_t>(namePart(sourcePath).size());
  return headerFieldsOffset(headerFlags(task, compressed)) + 4 + (compressed ? 4 : 0) + 1 + name;
}

uint64_t maxEncryptableLength(uint8_t method, uint32_t headerLength) {
  const uint64_t overhead = uint64_t{headerLength} + kTrailerLength;
  if (overhead >= kMaxEncryptedFileLength) return 0;
  const uint64_t room = kMaxEncryptedFileLength - overhead;
  return padsToBlocks(method) ? room / kCipherBlockLength * kCipherBlockLength : room;
}

uint32_t headerFieldsOffset(int32_t flags) {
  const bool userKey = (flags & kFlagUserKey) != 0;
  return (!userKey || (flags & kFlagKeyId) != 0) ? 18 : 2;
}

int encodeHeader(const std::string& sourcePath, FileTask& task, FileHeader& header,
                 uint8_t (&bytes)[kMaxHeaderLength], uint32_t& size) {
  const JobSettings& job = *task.run.jobSettings;
  const KeyMaterial& keys = *task.run.keyMaterial;
  // Byte 0 must name the method the body was encrypted with.
  if (!isValidMethod(job.method)) return 1;
  const bool userKey = (keys.userKey & 1) != 0;
  header.methodBytes[0] = job.method;
  header.flags = headerFlags(task, (header.flags & kFlagCompressed) != 0);
  header.salt.assign(keys.saltDigest.data(), keys.saltDigest.length());
  header.check.assign(keys.checkDigest.data(), keys.checkDigest.length());

  const std::string name = namePart(sourcePath);
  if (name.size() > kNameLimit) return 1;
  const auto n = static_cast<uint32_t>(name.size());
  header.nameLengthByte[0] = static_cast<uint8_t>(n);
  putLE32(header.originalLengthBytes.data(), header.originalLength);
  putLE32(header.compressedLengthBytes.data(), header.compressedLength);

  // method, flags, key ID or salt and check, lengths, name
  size = 0;
  auto append = [&](const uint8_t* data, size_t length) {
    std::memcpy(bytes + size, data, length);
    size += static_cast<uint32_t>(length);
  };
  bytes[size++] = header.methodBytes[0];
  bytes[size++] = static_cast<uint8_t>(header.flags & kKnownFlags);
  if ((header.flags & kFlagKeyId) != 0) append(keys.keyId, 16);
  if (!userKey) {
    append(header.salt.data(), kSaltLength);
    append(header.check.data(), 8);
  }
  const ModeTransform fieldTransform = encryptTransformOf(ofbMethodOf(job.method));
  if (fieldTransform == nullptr) return 1;
  auto appendField = [&](const uint8_t* plain, uint32_t length) {
    cryptField(fieldTransform, task, plain, length, bytes + size);
    size += length;
  };
  appendField(header.originalLengthBytes.data(), 4);
  if ((header.flags & kFlagCompressed) != 0) appendField(header.compressedLengthBytes.data(), 4);
  appendField(header.nameLengthByte.data(), 1);
  appendField(reinterpret_cast<const uint8_t*>(name.data()), n);
  return 0;
}

void putTrailer(uint8_t (&trailer)[kTrailerLength], uint32_t adler) { putLE32(trailer, adler); }

namespace {

// Whether a stored name is text someone wrote (no control bytes), as
// opposed to the bytes a wrong key decrypts a name into.
bool isReadableText(const std::string& name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

ReadResult readHeaderFields(const uint8_t* prefix, uint32_t prefixLength, uint64_t fileLength,
                            const std::string& sourcePath, FileTask& task, FileHeader& header,
                            uint32_t& headerLength) {
  JobSettings& job = *task.run.jobSettings;
  if (!isValidMethod(job.method) || fileLength < kTrailerLength) return ReadResult::Failed;
  // Every field must lie before the trailer and inside the bytes read.
  const uint64_t end = std::min<uint64_t>(fileLength - kTrailerLength, prefixLength);
  const ModeTransform fieldTransform = decryptTransformOf(ofbMethodOf(job.method));
  const bool compressed = (header.flags & kFlagCompressed) != 0;

  uint64_t pos = headerFieldsOffset(header.flags);
  const uint64_t fixedFields = 4 + (compressed ? 4 : 0) + 1;
  if (pos + fixedFields > end) return ReadResult::Failed;
  cryptField(fieldTransform, task, prefix + pos, 4, header.originalLengthBytes.data());
  header.originalLength = getLE32(header.originalLengthBytes.data());
  pos += 4;
  if (compressed) {
    cryptField(fieldTransform, task, prefix + pos, 4, header.compressedLengthBytes.data());
    header.compressedLength = getLE32(header.compressedLengthBytes.data());
    pos += 4;
  }
  cryptField(fieldTransform, task, prefix + pos, 1, header.nameLengthByte.data());
  const uint32_t n = header.nameLengthByte[0];
  pos += 1;
  if (pos + n > end) return ReadResult::Failed;
  std::string name(n, '\0');
  cryptField(fieldTransform, task, prefix + pos, n, reinterpret_cast<uint8_t*>(name.data()));
  pos += n;
  if (!isAcceptableStoredName(name))
    return isReadableText(name) ? ReadResult::UnsafeName : ReadResult::Failed;

  // The body must hold the data the header describes.
  const uint64_t bodyLength = fileLength - kTrailerLength - pos;
  const uint64_t dataLength = compressed ? header.compressedLength : header.originalLength;
  const uint64_t usable = padsToBlocks(job.method) ? bodyLength / 8 * 8 : bodyLength;
  if (dataLength > usable) return ReadResult::Failed;
  if (compressed && header.originalLength > kMaxExpansion * header.compressedLength + kExpansionSlack) {
    return ReadResult::Failed;
  }

  header.storedName = name;
  job.outputName = (job.decryptOutputDir.empty() ? directoryPart(sourcePath) : job.decryptOutputDir) + name;
  headerLength = static_cast<uint32_t>(pos);
  return ReadResult::Ok;
}

bool fileChecksumMatches(int fd, uint64_t fileLength, bool& readError) {
  readError = false;
  if (fileLength < kTrailerLength) return false;
  const uint64_t covered = fileLength - kTrailerLength;
  // A chunk of at most a megabyte, no larger than the file.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(fileLength, 1 << 20)));
  uint32_t adler = 1;
  uint8_t trailer[kTrailerLength];
  for (uint64_t done = 0; done < fileLength;) {
    const uint64_t want = std::min<uint64_t>(buffer.size(), fileLength - done);
    if (!preadFully(fd, buffer.data(), want, done)) {
      readError = true;
      return false;
    }
    const uint64_t end = done + want;
    if (done < covered) adler = adler32Update(adler, buffer.data(), std::min(end, covered) - done);
    for (uint64_t pos = std::max(done, covered); pos < end; ++pos)
      trailer[pos - covered] = buffer[pos - done];
    done = end;
  }
  return adler == getLE32(trailer);
}

namespace {

// The plaintext of a body on its way to the output: stored as it is, or
// inflated as one zlib stream that must end exactly at the original length
// (what one-shot `uncompress` into a buffer of that length accepts).
class PlainSink {
 public:
  PlainSink(ChunkWriter& writer, bool compressed, uint32_t originalLength)
      : writer_(writer), compressed_(compressed), originalLength_(originalLength) {
    if (compressed_ && ::inflateInit(&zs_) != Z_OK) throw std::bad_alloc();
  }
  ~PlainSink() {
    if (compressed_) ::inflateEnd(&zs_);
  }
  PlainSink(const PlainSink&) = delete;
  PlainSink& operator=(const PlainSink&) = delete;

  // False once the stream is bad or a write failed.
  bool put(const uint8_t* data, uint32_t size) {
    if (failed_) return false;
    if (!compressed_) return writer_.write(data, size) || fail(true);
    zs_.next_in = const_cast<uint8_t*>(data);
    zs_.avail_in = size;
    while (zs_.avail_in != 0 && !ended_) {
      if (out_ == nullptr) {
        out_ = writer_.buffer();
        if (out_ == nullptr) return fail(true);
        filled_ = 0;
      }
      // One byte of room more than the original length allows, so a longer
      // stream shows itself.
      const uint64_t room = uint64_t{originalLength_} - zs_.total_out + 1;
      zs_.next_out = out_ + filled_;
      zs_.avail_out = static_cast<uInt>(std::min<uint64_t>(writer_.chunkSize() - filled_, room));
      const uLong before = zs_.total_out;
      const int result = ::inflate(&zs_, Z_NO_FLUSH);
      filled_ += static_cast<uint32_t>(zs_.total_out - before);
      if (zs_.total_out > originalLength_) return fail(false);
      if (filled_ == writer_.chunkSize()) handOver();
      if (result == Z_STREAM_END) {
        ended_ = true;
      } else if (result != Z_OK) {
        return fail(false);
      }
    }
    return true;
  }
  // Hands the last output over; true when everything arrived: the stream
  // ended exactly at the original length.
  bool close() {
    if (out_ != nullptr) handOver();
    return !failed_ && (!compressed_ || (ended_ && zs_.total_out == originalLength_));
  }
  bool writeFailed() const { return writeFailed_; }

 private:
  bool fail(bool writing) {
    failed_ = true;
    writeFailed_ = writing;
    return false;
  }

  void handOver() {
    writer_.submit(out_, filled_);
    out_ = nullptr;
  }

  ChunkWriter& writer_;
  uint8_t* out_ = nullptr;  // the output buffer being filled
  uint32_t filled_ = 0;
  const bool compressed_;
  const uint32_t originalLength_;
  z_stream zs_{};
  bool ended_ = false, failed_ = false, writeFailed_ = false;
};

}  // namespace

BodyRead DecryptBody(int fd, uint64_t fileLength, const uint8_t* prefix, uint32_t headerLength,
                     FileTask& task, const FileHeader& header, int outFd, int* writeError) {
  const uint8_t method = task.run.jobSettings->method;
  const uint64_t bodyLength = fileLength - kTrailerLength - headerLength;
  uint8_t trailer[kTrailerLength];
  if (!preadFully(fd, trailer, kTrailerLength, fileLength - kTrailerLength)) return BodyRead::ReadError;

  const bool compressed = (header.flags & kFlagCompressed) != 0;
  // The plaintext the header describes; the blocks after it are padding.
  uint64_t wanted = compressed ? header.compressedLength : header.originalLength;
  uint32_t blocksLeft = transformBlocks(method, false, static_cast<uint32_t>(bodyLength));
  TaskProgress progress(task);
  const std::unique_ptr<ModeStream> stream =
      makeDecryptStream(method, modeKeyOf(*task.run.keyMaterial), progress, blocksLeft);
  if (stream == nullptr) return BodyRead::BadData;

  ChunkReader reader(fd, headerLength, bodyLength, kFileChunk, ChunkSum::Adler32);
  // Stored plaintext is decrypted straight into the writer's buffers (each
  // as large as a body chunk); compressed plaintext goes through `plain` to
  // be inflated.
  ChunkWriter writer(outFd, 0, compressed ? header.originalLength : bodyLength + 8, kFileChunk);
  PlainSink sink(writer, compressed, header.originalLength);
  std::vector<uint8_t> plain(compressed ? reader.chunkSize() + 8 : 0);
  bool sinkOk = true;
  // Every byte of the body is read for the checksum, even once the data
  // turns out bad: a damaged file is reported as damaged.
  for (ChunkReader::Chunk chunk = reader.next(); chunk.size != 0; chunk = reader.next()) {
    const uint32_t blocks = std::min(blocksLeft, (chunk.size + 7) / 8);
    if (blocks == 0 || !sinkOk) continue;
    std::memset(chunk.data + chunk.size, 0, 8 * blocks > chunk.size ? 8 * blocks - chunk.size : 0);
    uint8_t* target = compressed ? plain.data() : writer.buffer();
    if (target == nullptr) {  // a write failed; the reading goes on for the checksum
      sinkOk = false;
      continue;
    }
    if (stream->process(chunk.data, target, blocks) != 0) {
      secureZero(plain.data(), plain.size());
      return BodyRead::Cancelled;
    }
    blocksLeft -= blocks;
    const auto useful = static_cast<uint32_t>(std::min<uint64_t>(wanted, 8 * blocks));
    wanted -= useful;
    if (!compressed) {
      writer.submit(target, useful);
    } else if (useful != 0) {
      sinkOk = sink.put(plain.data(), useful);
    }
  }
  secureZero(plain.data(), plain.size());
  if (reader.failed()) return BodyRead::ReadError;
  const uint32_t adler = adler32Join(adler32Update(1, prefix, headerLength), reader.adler(), bodyLength);
  if (adler != getLE32(trailer)) return BodyRead::ChecksumMismatch;
  const bool closed = sink.close();
  if (!closed && !sink.writeFailed()) return BodyRead::BadData;
  if (!writer.finish() || !closed) {
    if (writeError != nullptr) *writeError = writer.error();
    return BodyRead::WriteError;
  }
  return BodyRead::Ok;
}

}  // namespace kv
