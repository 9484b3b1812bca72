#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

// Compresses a byte stream into one zlib stream over several threads: the input is cut into fixed
// chunks, each deflated on its own with the input's preceding 32 KiB as preset dictionary and ended
// with a sync flush (the last one finished), so the joined pieces form one stream that plain
// `uncompress` restores; the Adler-32 of the whole input is combined from the chunks'
// (adler32_combine). The output depends only on the input, the level and the chunk size: not on the
// number of threads nor on how the input is cut into write() calls.
//
// Memory is bounded whatever the input size: at most 2 × threads + 1 chunks exist at once (the one
// being filled and those in flight), each holding its input, a 32 KiB dictionary and room for its
// output (about 2 × chunkSize + 32 KiB), plus one deflate state per thread (about 270 KiB at the
// default memory level). With 2 threads and 128 KiB chunks that is under 3 MiB.
//
// The sink is called in output order from the thread that calls write() or finish(). Not thread-safe:
// one caller at a time.
class ParallelDeflate {
 public:
  using Sink = std::function<bool(const uint8_t* data, size_t length)>;  // false: stop (write error)

  // 128 KiB: on text the whole stream stays within 0.1% of one-shot deflate (see the compression bench).
  static constexpr size_t kChunkSize = 128 * 1024;
  static constexpr unsigned kMaxDefaultThreads = 8;

  // `threads` compressing threads besides the caller (0: the machine's cores, at most kMaxDefaultThreads,
  // which keeps the memory above small on large machines); `level` as zlib's, -1 meaning 6.
  explicit ParallelDeflate(Sink sink, unsigned threads = 0, int level = 6, size_t chunkSize = kChunkSize);
  ~ParallelDeflate();  // joins its threads; safe after a failure or without finish()

  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  bool write(const uint8_t* data, size_t length);  // false after any zlib, memory or sink failure
  bool finish();  // writes the rest, the final block and the trailer; false on failure or a second call
  uint64_t outputLength() const { return outputLength_; }  // bytes given to the sink so far

 private:
  struct Chunk;

  void workerMain();
  bool submitCurrent(bool last);
  bool takeChunk();
  bool emitReady(bool waitForOne);
  bool emit(const uint8_t* data, size_t length);

  Sink sink_;
  int level_;
  size_t chunkSize_;
  size_t maxInFlight_;

  // The last 32 KiB of input before the chunk being filled.
  std::vector<uint8_t> window_;
  std::unique_ptr<Chunk> current_;
  std::deque<std::unique_ptr<Chunk>> inFlight_;  // submitted, in input order
  std::vector<std::unique_ptr<Chunk>> spare_;

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable chunkDone_;
  std::deque<Chunk*> queue_;  // guarded by mutex_
  bool stopping_ = false;     // guarded by mutex_
  std::vector<std::thread> threads_;

  uint32_t adler_ = 1;
  uint64_t outputLength_ = 0;
  bool headerWritten_ = false;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace kv
