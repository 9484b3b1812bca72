#include "engine/ops/encrypting_sink.h"

#include <algorithm>
#include <cstring>

#include "engine/modes/mode_stream.h"
#include "engine/ops/chunk_io.h"
#include "platform/secure_zero.h"

namespace kv {

EncryptingSink::EncryptingSink(ModeStream& stream, ChunkWriter& writer, bool padsOutput, uint64_t limit)
    : stream_(stream),
      writer_(writer),
      padsOutput_(padsOutput),
      limit_(limit),
      pending_(writer.chunkSize() + 8) {}

EncryptingSink::~EncryptingSink() { secureZero(pending_.data(), pending_.size()); }

bool EncryptingSink::put(const uint8_t* data, size_t size) {
  if (size > limit_ - std::min(length_, limit_)) {
    tooLong_ = true;
    return false;
  }
  length_ += size;
  const uint32_t capacity = writer_.chunkSize();
  while (size != 0) {
    const auto piece = static_cast<uint32_t>(std::min<size_t>(size, capacity - filled_));
    std::memcpy(pending_.data() + filled_, data, piece);
    filled_ += piece;
    data += piece;
    size -= piece;
    if (filled_ == capacity && !flush()) return false;
  }
  return true;
}

bool EncryptingSink::flush() {
  if (filled_ == 0) return true;
  uint8_t* buffer = writer_.buffer();
  if (buffer == nullptr) return false;
  // Only the last flush may end inside a block (the chunk size is whole
  // blocks): its pad bytes are zero.
  const uint32_t blocks = (filled_ + 7) / 8;
  std::memset(pending_.data() + filled_, 0, 8 * blocks - filled_);
  // The stream makes no progress points, so it never stops early.
  stream_.process(pending_.data(), buffer, blocks);
  writer_.submit(buffer, padsOutput_ ? 8 * blocks : filled_);
  filled_ = 0;
  return true;
}

bool EncryptingSink::close() { return flush(); }

}  // namespace kv
