/*
 * Runs the chunked parallel compression. write() fills current_ and submits each full chunk, with
 * a copy of the sliding window as dictionary, to inFlight_ (kept in input order) and to the
 * workers' queue_. Workers deflate and checksum chunks with their own ChunkDeflater and mark them
 * Done or Failed. emitReady then hands finished chunks from the front of inFlight_ to the sink and
 * recycles them into spare_. mutex_ guards queue_, stopping_ and chunk states; every other member
 * belongs to the caller's thread, and failed_ stops all work for good.
 */
#include "engine/ops/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace kv {
namespace {

// The deflate window: no dictionary, and window_ itself, ever holds more than this.
constexpr size_t kWindowSize = 32 * 1024;

// zlib's two header bytes for a 32 KiB window without a preset dictionary, with the level hint deflate
// itself would write.
void zlibHeader(int level, uint8_t out[2]) {
  // Worked example for level 6: levelFlags 2 gives 0x7800 | 0x80 = 30848; 30848 % 31 = 3, so 28 is
  // added, giving 30876, written as 0x78 0x9C.
  const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | levelFlags << 6;
  header += 31 - header % 31;
  out[0] = static_cast<uint8_t>(header >> 8);
  out[1] = static_cast<uint8_t>(header);
}

}  // namespace

struct ParallelDeflate::Chunk {
  enum class State { Filling, Queued, Done, Failed };

  std::vector<uint8_t> dictionary;
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;
  size_t outputLength = 0;
  uint32_t adler = 1;
  bool last = false;
  State state = State::Filling;  // guarded by the owner's mutex_ once queued
};

namespace {

// One thread's raw deflate state, kept across chunks so its memory is allocated once.
class ChunkDeflater {
 public:
  explicit ChunkDeflater(int level) {
    // windowBits -15 makes raw deflate with no header or trailer of its own; the pieces share the
    // one header from zlibHeader and the trailer that finish writes.
    ready_ = deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~ChunkDeflater() {
    if (ready_) deflateEnd(&stream_);
  }
  ChunkDeflater(const ChunkDeflater&) = delete;
  ChunkDeflater& operator=(const ChunkDeflater&) = delete;

  // Deflates `input` after `dictionary` into `output` (grown when short); true on success.
  bool run(const std::vector<uint8_t>& dictionary, const std::vector<uint8_t>& input, bool last,
           std::vector<uint8_t>& output, size_t& outputLength) {
    // The reset keeps the allocated state but drops the previous chunk's history, so only the
    // dictionary set next links this chunk to the earlier input.
    if (!ready_ || deflateReset(&stream_) != Z_OK) return false;
    if (!dictionary.empty() &&
        deflateSetDictionary(&stream_, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK) {
      return false;
    }
    static const uint8_t kNoInput = 0;
    // An empty vector may give a null data(), so a static byte keeps next_in valid while avail_in
    // is 0; finish() submits such a chunk when no input remains.
    stream_.next_in = const_cast<Bytef*>(input.empty() ? &kNoInput : input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    outputLength = 0;
    for (;;) {
      // Grows by half plus 64 once fewer than 64 bytes are free. Example: 1000 bytes with 980 used
      // become 1564, and deflate goes on after the 980 already written.
      if (output.size() - outputLength < 64) output.resize(output.size() + output.size() / 2 + 64);
      stream_.next_out = output.data() + outputLength;
      stream_.avail_out = static_cast<uInt>(output.size() - outputLength);
      const int result = deflate(&stream_, flush);
      outputLength = output.size() - stream_.avail_out;
      if (result == Z_STREAM_END) return true;
      // Z_BUF_ERROR only means no progress was possible; the next pass, with more room, continues.
      if (result != Z_OK && result != Z_BUF_ERROR) return false;
      // A sync flush is complete once deflate leaves output room unused.
      if (!last && stream_.avail_in == 0 && stream_.avail_out != 0) return true;
    }
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

// level_ maps -1 to 6, so zlibHeader gets the flags of the level actually used.
ParallelDeflate::ParallelDeflate(Sink sink, unsigned threads, int level, size_t chunkSize)
    : sink_(std::move(sink)), level_(level == Z_DEFAULT_COMPRESSION ? 6 : level), chunkSize_(chunkSize) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultThreads);
  // Two chunks per thread may be queued or running, so workers stay busy while the caller emits;
  // takeChunk waits on the oldest beyond that.
  maxInFlight_ = 2 * size_t{threads};
  // A rejected level or chunk size starts no thread and makes every write and finish return false;
  // the 1 GiB cap keeps sizes within zlib's 32-bit counts.
  if (level_ < 0 || level_ > 9 || chunkSize_ == 0 || chunkSize_ > (1u << 30)) {
    failed_ = true;
    return;
  }
  try {
    window_.reserve(kWindowSize);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { workerMain(); });
  } catch (...) {
    failed_ = true;  // the destructor joins the threads already started
  }
}

ParallelDeflate::~ParallelDeflate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workReady_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ParallelDeflate::workerMain() {
  // Nothing below may throw out of the thread: a failure marks the chunk instead.
  std::unique_ptr<ChunkDeflater> deflater;
  try {
    // On a failed allocation deflater stays null, and every chunk this thread takes is marked
    // Failed instead of the thread ending.
    deflater = std::make_unique<ChunkDeflater>(level_);
  } catch (...) {
  }
  for (;;) {
    Chunk* chunk = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      workReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Queued chunks are abandoned on stop; the destructor never waits for them.
      if (stopping_) return;
      chunk = queue_.front();
      queue_.pop_front();
    }
    bool ok = false;
    try {
      ok = deflater != nullptr &&
           deflater->run(chunk->dictionary, chunk->input, chunk->last, chunk->output, chunk->outputLength);
      if (ok) {
        // Each chunk's checksum starts from Adler-32's initial value; emitReady combines them in
        // input order.
        chunk->adler = static_cast<uint32_t>(
            adler32(adler32(0, nullptr, 0), chunk->input.data(), static_cast<uInt>(chunk->input.size())));
      }
    } catch (...) {
      ok = false;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Taking mutex_ here also publishes output, outputLength and adler to the caller, which
      // reads state under the same lock.
      chunk->state = ok ? Chunk::State::Done : Chunk::State::Failed;
    }
    chunkDone_.notify_all();
  }
}

bool ParallelDeflate::write(const uint8_t* data, size_t length) {
  // After a failure or finish, nothing more is accepted.
  if (failed_ || finished_) return false;
  try {
    while (length > 0) {
      if (current_ == nullptr && !takeChunk()) return false;
      // A full chunk waits until more bytes arrive, so the chunk holding the final input always
      // reaches finish() and gets Z_FINISH.
      if (current_->input.size() == chunkSize_) {
        // More input follows, so the full chunk is not the last one.
        if (!submitCurrent(false)) return false;
        continue;
      }
      const size_t n = std::min(length, chunkSize_ - current_->input.size());
      current_->input.insert(current_->input.end(), data, data + n);
      data += n;
      length -= n;
    }
    // Emits without blocking: only chunks already done at the front of the line.
    return emitReady(false);
  } catch (const std::bad_alloc&) {
    failed_ = true;
    return false;
  }
}

bool ParallelDeflate::finish() {
  if (failed_ || finished_) return false;
  // Set before any work, so a second call returns false even after a failure here.
  finished_ = true;
  try {
    // Empty input still submits an empty final chunk, so the stream gets its header and final
    // block.
    if (current_ == nullptr && !takeChunk()) return false;
    if (!submitCurrent(true)) return false;
    while (!inFlight_.empty()) {
      if (!emitReady(true)) return false;
    }
  } catch (const std::bad_alloc&) {
    failed_ = true;
    return false;
  }
  // The trailer is the Adler-32 of the whole input, most significant byte first.
  const uint8_t trailer[4] = {static_cast<uint8_t>(adler_ >> 24), static_cast<uint8_t>(adler_ >> 16),
                              static_cast<uint8_t>(adler_ >> 8), static_cast<uint8_t>(adler_)};
  return emit(trailer, sizeof trailer);
}

// Makes current_ an empty chunk, reusing a spare one; waits for the oldest chunk in flight when the
// limit is reached.
bool ParallelDeflate::takeChunk() {
  // Waiting also emits: a chunk leaves inFlight_ only after its output reaches the sink.
  while (inFlight_.size() >= maxInFlight_) {
    if (!emitReady(true)) return false;
  }
  if (!spare_.empty()) {
    current_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    current_ = std::make_unique<Chunk>();
    current_->input.reserve(chunkSize_);
    current_->dictionary.reserve(kWindowSize);
    // Sized by deflateBound so a chunk usually deflates without growing; run() grows it otherwise.
    current_->output.resize(deflateBound(nullptr, static_cast<uLong>(chunkSize_)) + 64);
  }
  // A reused chunk keeps its capacities; dictionary and output are rewritten on submit and by
  // run().
  current_->input.clear();
  current_->state = Chunk::State::Filling;
  return true;
}

bool ParallelDeflate::submitCurrent(bool last) {
  Chunk* chunk = current_.get();
  chunk->last = last;
  // Copied before window_ moves on, so the dictionary is the 32 KiB preceding this chunk.
  chunk->dictionary.assign(window_.begin(), window_.end());

  // The window moves on to the last 32 KiB including this chunk.
  const std::vector<uint8_t>& input = chunk->input;
  if (input.size() >= kWindowSize) {
    window_.assign(input.end() - kWindowSize, input.end());
  } else {
    // Example: a full 32768-byte window and a 10000-byte chunk keep the newest 22768 window bytes,
    // then append the 10000, again 32768.
    const size_t keep = std::min(window_.size(), kWindowSize - input.size());
    window_.erase(window_.begin(), window_.end() - keep);
    window_.insert(window_.end(), input.begin(), input.end());
  }

  // The chunk enters inFlight_ before any worker can see it, so output follows input order
  // whichever worker finishes first.
  inFlight_.push_back(std::move(current_));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    chunk->state = Chunk::State::Queued;
    queue_.push_back(chunk);
  }
  workReady_.notify_one();
  return true;
}

// Gives the sink every finished chunk at the front of the line; with `waitForOne`, first waits for the
// oldest chunk to finish.
bool ParallelDeflate::emitReady(bool waitForOne) {
  while (!inFlight_.empty()) {
    Chunk* chunk = inFlight_.front().get();
    Chunk::State state;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (waitForOne) {
        // Only the oldest chunk is awaited; later ones are emitted only if already done.
        chunkDone_.wait(lock, [chunk] { return chunk->state != Chunk::State::Queued; });
      }
      state = chunk->state;
    }
    // Still queued or being deflated: later chunks cannot go first, so emission stops here.
    if (state == Chunk::State::Queued) return true;
    if (state == Chunk::State::Failed) {
      failed_ = true;
      return false;
    }
    waitForOne = false;
    // The header waits for the first finished chunk, so a failure before then sends the sink
    // nothing.
    if (!headerWritten_) {
      uint8_t header[2];
      zlibHeader(level_, header);
      headerWritten_ = true;
      if (!emit(header, sizeof header)) return false;
    }
    if (!emit(chunk->output.data(), chunk->outputLength)) return false;
    // adler32_combine needs this chunk's input length, so its input stays intact until here.
    adler_ = static_cast<uint32_t>(
        adler32_combine(adler_, chunk->adler, static_cast<z_off_t>(chunk->input.size())));
    // The emitted chunk becomes a spare that takeChunk reuses.
    spare_.push_back(std::move(inFlight_.front()));
    inFlight_.pop_front();
  }
  return true;
}

bool ParallelDeflate::emit(const uint8_t* data, size_t length) {
  // Once failed, the sink is never called again.
  if (failed_) return false;
  bool ok = false;
  try {
    ok = sink_(data, length);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    failed_ = true;
    return false;
  }
  outputLength_ += length;
  return true;
}

}  // namespace kv
