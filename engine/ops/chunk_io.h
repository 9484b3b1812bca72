#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

// The size of the chunks a file's bytes move in between the disk and the
// cipher. With three chunks read ahead and three written behind, a run holds
// six of them (about 11 MiB in all) whatever the file's size. A file's first
// chunk is read, and its last one written, while the cipher waits: larger
// chunks cost each file more at its start and end and gain nothing.
inline constexpr uint32_t kFileChunk = 1u << 20;

// Whether a reader or writer keeps the Adler-32 of the bytes it moves.
enum class ChunkSum { None, Adler32 };

// A file's bytes read ahead on a thread of their own, so the disk and the
// cipher work at once: [offset, offset + length) in chunks of `chunkSize`
// bytes (less for a shorter range), at most `depth` chunks held. A range of
// one chunk is read by next() itself: a thread would cost a small file more
// than it saves. Each chunk has 8 spare bytes after its
// data, so the last one can be padded to whole blocks in place. A reader
// asked for it keeps the Adler-32 of every byte read, on the reading thread.
class ChunkReader {
 public:
  struct Chunk {
    uint8_t* data = nullptr;
    uint32_t size = 0;
  };
  ChunkReader(int fd, uint64_t offset, uint64_t length, uint32_t chunkSize, ChunkSum sum = ChunkSum::None,
              uint32_t depth = 3);
  ~ChunkReader();  // stops the thread and waits for it
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  uint32_t chunkSize() const { return chunkSize_; }
  // The next chunk in order; size 0 at the end or after a failed read. The
  // chunk stays valid until the next call.
  Chunk next();
  // Whether a read failed or the file ended before `length` bytes.
  bool failed() const;
  // The Adler-32 (from 1) of every byte handed out so far (ChunkSum::Adler32).
  uint32_t adler() const { return adler_; }

 private:
  void readAll();
  Chunk readInline();

  const int fd_;
  const uint64_t offset_, length_;
  const uint32_t chunkSize_;
  const bool inline_;
  const bool sums_;
  bool inlineRead_ = false;
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> ready_;
  std::deque<uint8_t*> free_;
  uint8_t* inUse_ = nullptr;
  bool failed_ = false, finished_ = false, stopping_ = false;
  uint32_t adler_ = 1;
  std::thread thread_;
};

// Bytes written behind the producer on a thread of their own, at
// consecutive offsets from `offset`: the producer fills a buffer from
// buffer(), hands it over with submit(), and finish() waits for the last
// write. About `expected` bytes will come: the buffers are no larger. A writer asked for it keeps the
// Adler-32 of every byte written, on the writing thread. When `expected` fits one chunk, submit()
// writes at once and no thread is started.
class ChunkWriter {
 public:
  ChunkWriter(int fd, uint64_t offset, uint64_t expected, uint32_t chunkSize, ChunkSum sum = ChunkSum::None,
              uint32_t depth = 3);
  ~ChunkWriter();  // stops the thread and waits for it
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  uint32_t chunkSize() const { return chunkSize_; }
  // A free buffer of chunkSize() + 8 bytes; waits while all are in flight.
  // nullptr once a write has failed.
  uint8_t* buffer();
  // Queues the first `size` bytes of the buffer from buffer() for writing.
  void submit(uint8_t* buffer, uint32_t size);
  // Copies and queues `size` bytes in chunks. False once a write failed.
  bool write(const uint8_t* data, uint64_t size);
  // Waits for every queued write; true when all of them worked.
  bool finish();
  uint32_t adler() const { return adler_; }  // ChunkSum::Adler32 only
  uint64_t written() const { return written_; }
  int error() const { return error_; }

 private:
  void writeAll();
  // Writes one buffer at `position` (advanced by what was written); 0 or
  // the errno of the failure.
  int writeOne(const uint8_t* data, uint32_t size, uint64_t& position);

  const int fd_;
  const uint64_t offset_;
  const uint32_t chunkSize_;
  const bool inline_;
  const bool sums_;
  uint64_t inlinePosition_;
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<uint8_t*, uint32_t>> queued_;
  std::deque<uint8_t*> free_;
  uint32_t busy_ = 0;  // buffers taken by the writing thread
  bool failed_ = false, stopping_ = false;
  int error_ = 0;
  uint32_t adler_ = 1;
  uint64_t written_ = 0;
  std::thread thread_;
};

}  // namespace kv
