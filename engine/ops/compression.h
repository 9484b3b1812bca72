#pragma once

#include <cstdint>

#include "shared/byte_statistics.h"

namespace kv {

class ByteBuffer;
struct FileTask;

// The compressibility test on a file's byte statistics, in the exact
// single-precision arithmetic the format was defined with: true when the spread of the
// byte values says the file is worth compressing.
bool IsCompressible(const ByteStatistics* statistics);

// Output capacity for one-shot compression of `length` bytes: length + 13,
// raised to zlib's compressBound where that is larger.
uint64_t compressionCapacity(uint32_t length);

// The progress of a step that runs before the body is encrypted (the
// compressibility scan, the compression): its `total` bytes move the task's
// percent from `from` to `to`, never back, and the cancel flag is read after
// every piece, so Cancel is seen within a few milliseconds.
class StageProgress {
 public:
  // Bytes of one piece: a lock taken this often costs nothing measurable.
  static constexpr uint32_t kPiece = 256 * 1024;

  StageProgress(FileTask& task, int32_t from, int32_t to, uint64_t total)
      : task_(task), from_(from), to_(to), total_(total), shown_(from) {}

  // Counts `bytes` more as done. Returns false when Cancel was asked for.
  bool advance(uint64_t bytes);

 private:
  FileTask& task_;
  int32_t from_, to_;
  uint64_t total_, done_ = 0;
  int32_t shown_;
};

}  // namespace kv
