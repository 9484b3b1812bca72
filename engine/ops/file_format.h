#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "engine/ops/adler32.h"
#include "platform/byte_buffer.h"
#include "platform/regular_file.h"

namespace kv {

struct FileTask;
class Host;

// Flags byte of an encrypted file.
constexpr int32_t kFlagUserKey = 1;
constexpr int32_t kFlagCompressed = 2;
constexpr int32_t kFlagKeyId = 4;
constexpr int32_t kKnownFlags = kFlagUserKey | kFlagCompressed | kFlagKeyId;

constexpr uint32_t kTrailerLength = 4;  // Adler-32, little-endian
constexpr uint32_t kKeyIdOffset = 2;
constexpr uint32_t kSaltOffset = 2;
constexpr uint32_t kCheckOffset = 10;
constexpr uint32_t kSaltLength = 8;

// The in-memory header of one encrypted file.
struct FileHeader {
  uint32_t originalLength = 0;
  uint32_t compressedLength = 0;
  ByteBuffer methodBytes{2};
  int32_t flags = 0;
  ByteBuffer salt{8};
  ByteBuffer check{8};
  ByteBuffer originalLengthBytes{4};
  ByteBuffer compressedLengthBytes{4};
  ByteBuffer nameLengthByte{1};
  ByteBuffer body{1};
  std::string storedName;  // the name read from a file
};

// Offset of the encrypted original length: after the key ID (user-key
// files that carry one) or the salt and check (password files).
uint32_t headerFieldsOffset(int32_t flags);

// The most a header can take: method, flags, key ID or salt and check, two
// lengths, the name's length and the name.
constexpr uint32_t kMaxHeaderLength = 2 + 16 + 4 + 4 + 1 + 255;

// The longest encrypted file there is: the file's length, like every length
// in it, fits 32 bits. Readers refuse anything longer.
constexpr uint64_t kMaxEncryptedFileLength = UINT32_MAX;

// The length of the header encodeHeader writes for `sourcePath` with the
// job's settings and the run's key material, compressed or not.
uint32_t encodedHeaderLength(const FileTask& task, const std::string& sourcePath, bool compressed);

// The most bytes (of a source, or of its compressed stream) that `method`
// can encrypt behind a header of `headerLength` bytes so that the file, its
// body padded to whole blocks where the method pads and its trailer, is no
// longer than kMaxEncryptedFileLength.
uint64_t maxEncryptableLength(uint8_t method, uint32_t headerLength);

// The header of an encrypted file of `sourcePath` with the job's method and
// the run's key material: header.flags (its compressed bit), originalLength
// and compressedLength must be set; the header's length depends only on the
// flags and the name, not on the lengths' values. Returns 0, or 1 when the
// method is not one of 1..20 or the name is longer than 255 bytes.
int encodeHeader(const std::string& sourcePath, FileTask& task, FileHeader& header,
                 uint8_t (&bytes)[kMaxHeaderLength], uint32_t& size);

// The trailer's bytes for a checksum.
void putTrailer(uint8_t (&trailer)[kTrailerLength], uint32_t adler);

// Whether the trailer of the open file holds, read in pieces; `readError`
// tells a failed read from a mismatch.
bool fileChecksumMatches(int fd, uint64_t fileLength, bool& readError);

// UnsafeName: the header decodes, but its stored name is readable text that
// is no plain file name (a path, "..", a hidden traversal): crafted, not
// garbage. Failed: anything else that does not fit.
enum class ReadResult { Ok, Failed, UnsafeName };

// Decrypts the header fields from the first bytes of a file of `fileLength`
// bytes (header.flags and the run's key material already set up), checks
// that every length and the stored name fit the file, and sets
// JobSettings::outputName to the source's directory + the stored name and
// `headerLength` to where the body starts. Failed: the file does not fit
// its header; nothing has been allocated for it.
ReadResult readHeaderFields(const uint8_t* prefix, uint32_t prefixLength, uint64_t fileLength,
                            const std::string& sourcePath, FileTask& task, FileHeader& header,
                            uint32_t& headerLength);

enum class BodyRead { Ok, Cancelled, ReadError, ChecksumMismatch, BadData, WriteError };

// Decrypts the body that follows a header of `headerLength` bytes (whose
// bytes are `prefix`) with the job's method, in chunks read ahead on another
// thread, and writes the plaintext (inflated when the header says
// compressed) to `outFd` from offset 0, while the whole file's checksum is
// computed. Only Ok means the output is complete and the file intact; the
// results are checked in this order: ReadError, ChecksumMismatch, BadData
// (the compressed stream is damaged or does not end at the original
// length), WriteError (`writeError`, when given, receives its errno, 0 when
// unknown). Memory stays bounded whatever the body's length.
BodyRead DecryptBody(int fd, uint64_t fileLength, const uint8_t* prefix, uint32_t headerLength,
                     FileTask& task, const FileHeader& header, int outFd, int* writeError = nullptr);

}  // namespace kv
