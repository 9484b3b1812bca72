/*
 * Moves a file's bytes between the disk and the cipher through a fixed pool of buffers, each a
 * chunk plus 8 spare bytes. The reader's thread fills free buffers with successive chunks and
 * queues them; next() hands them out in order. The writer's producer fills free buffers and
 * submits them, and its thread writes them in order and frees them. One mutex and condition
 * variable guard each object's queues and flags; a one-chunk range does its I/O on the caller's
 * thread.
 */
#include "engine/ops/chunk_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/ops/file_format.h"
#include "platform/secure_zero.h"

namespace kv {

namespace {

// A small file gets small buffers, and no more of them than its chunks:
// the cost of a run follows the file's size.
uint32_t chunkFor(uint64_t total, uint32_t chunkSize) {
  // Rounds up to a multiple of 8, then clamps to [8, chunkSize]: 13 bytes give 16, 0 gives 8, 5
  // MiB with 1 MiB chunks gives 1 MiB. A range that fits one chunk thus gets a buffer of its own
  // rounded length.
  return static_cast<uint32_t>(std::clamp<uint64_t>((total + 7) / 8 * 8, 8, chunkSize));
}

std::vector<std::unique_ptr<uint8_t[]>> makeBuffers(uint32_t depth, uint64_t total, uint32_t size) {
  // Chunks in the range, at least 1: 2.5 MiB in 1 MiB chunks is 3, so min(depth, 3) buffers are
  // made.
  const uint64_t chunks = std::max<uint64_t>(1, (total + size - 1) / size);
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
  for (uint64_t i = 0; i < std::min<uint64_t>(depth, chunks); ++i)
    buffers.push_back(std::make_unique_for_overwrite<uint8_t[]>(size + 8));
  return buffers;
}

// The buffers may hold plaintext: they are cleared before they are freed.
void clearBuffers(std::vector<std::unique_ptr<uint8_t[]>>& buffers, uint32_t size) {
  // The spare bytes are wiped too, since padding may be written there.
  for (auto& buffer : buffers) secureZero(buffer.get(), size + 8);
}

}  // namespace

ChunkReader::ChunkReader(int fd, uint64_t offset, uint64_t length, uint32_t chunkSize, ChunkSum sum,
                         uint32_t depth)
    : fd_(fd),
      offset_(offset),
      length_(length),
      chunkSize_(chunkFor(length, chunkSize)),
      inline_(length <= chunkSize_),
      sums_(sum == ChunkSum::Adler32),
      buffers_(makeBuffers(depth, length, chunkSize_)) {
  // Every buffer starts free, and the thread is started only afterwards, so it finds them.
  for (auto& buffer : buffers_) free_.push_back(buffer.get());
  ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_SEQUENTIAL);
  if (!inline_) thread_ = std::thread([this] { readAll(); });
}

ChunkReader::~ChunkReader() {
  // stopping_ is set under the lock so a thread waiting for a free buffer wakes and returns; it is
  // joined before the buffers are wiped.
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  clearBuffers(buffers_, chunkSize_);
}

ChunkReader::Chunk ChunkReader::readInline() {
  // One inline read per reader: the second call, or an empty range, reports the end.
  if (inlineRead_ || length_ == 0) return {};
  inlineRead_ = true;
  const auto size = static_cast<uint32_t>(length_);
  uint8_t* buffer = buffers_.front().get();
  const bool ok = preadFully(fd_, buffer, size, offset_);
  std::lock_guard<std::mutex> guard(mutex_);
  if (!ok) {
    failed_ = true;
    return {};
  }
  if (sums_) adler_ = adler32Update(adler_, buffer, size);
  return {buffer, size};
}

void ChunkReader::readAll() {
  uint64_t done = 0;
  while (done < length_) {
    uint8_t* buffer;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Waiting for a free buffer keeps the thread at most `depth` chunks ahead of next().
      changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
      if (stopping_) return;
      buffer = free_.front();
      free_.pop_front();
    }
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(chunkSize_, length_ - done));
    const bool ok = preadFully(fd_, buffer, size, offset_ + done);
    if (ok && sums_) adler_ = adler32Update(adler_, buffer, size);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (!ok) {
        failed_ = true;
        // Leaves the loop but still sets finished_ below, so a waiting next() wakes.
        break;
      }
      ready_.push_back({buffer, size});
    }
    changed_.notify_all();
    done += size;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

ChunkReader::Chunk ChunkReader::next() {
  if (inline_) return readInline();
  std::unique_lock<std::mutex> lock(mutex_);
  // The chunk handed out last goes back to the pool only now, which is why it stays valid until
  // this call.
  if (inUse_ != nullptr) {
    free_.push_back(inUse_);
    inUse_ = nullptr;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
  // Once a read failed, chunks already queued are no longer handed out.
  if (ready_.empty() || failed_) return {};
  const Chunk chunk = ready_.front();
  ready_.pop_front();
  inUse_ = chunk.data;
  return chunk;
}

bool ChunkReader::failed() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return failed_;
}

ChunkWriter::ChunkWriter(int fd, uint64_t offset, uint64_t expected, uint32_t chunkSize, ChunkSum sum,
                         uint32_t depth)
    : fd_(fd),
      offset_(offset),
      chunkSize_(chunkFor(expected, chunkSize)),
      inline_(expected <= chunkSize_),
      sums_(sum == ChunkSum::Adler32),
      inlinePosition_(offset),
      buffers_(makeBuffers(depth, expected, chunkSize_)) {
  for (auto& buffer : buffers_) free_.push_back(buffer.get());
  if (!inline_) thread_ = std::thread([this] { writeAll(); });
}

ChunkWriter::~ChunkWriter() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  clearBuffers(buffers_, chunkSize_);
}

int ChunkWriter::writeOne(const uint8_t* data, uint32_t size, uint64_t& position) {
  for (uint32_t done = 0; done < size;) {
    const ssize_t put = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(position));
    // EINTR retries the same write; a write of 0 bytes counts as ENOSPC, so the loop ends.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    done += static_cast<uint32_t>(put);
    position += static_cast<uint64_t>(put);
  }
  if (sums_) adler_ = adler32Update(adler_, data, size);
  // Start writing the chunk back now, so the sync before the rename finds
  // little left to do. Not for an output of one chunk: nothing else would
  // go on while it is written back, the sync follows right after, and the
  // pages the header and trailer change would go to the disk twice.
  if (!inline_) ::sync_file_range(fd_, static_cast<off_t>(position - size), size, SYNC_FILE_RANGE_WRITE);
  return 0;
}

void ChunkWriter::writeAll() {
  uint64_t position = offset_;
  while (true) {
    std::pair<uint8_t*, uint32_t> item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !queued_.empty() || stopping_; });
      // Stopped without finish(): the output is abandoned, so nothing
      // queued is worth writing.
      if (stopping_) return;
      item = queued_.front();
      queued_.pop_front();
      // busy_ covers the buffer while it is out of the queue, so finish() does not see an empty
      // queue mid-write.
      ++busy_;
    }
    const int error = failed_ ? 0 : writeOne(item.first, item.second, position);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (error != 0 && !failed_) {
        failed_ = true;
        error_ = error;
      }
      if (error == 0) written_ += item.second;
      free_.push_back(item.first);
      --busy_;
    }
    changed_.notify_all();
  }
}

uint8_t* ChunkWriter::buffer() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty() || failed_; });
  if (failed_) return nullptr;
  uint8_t* buffer = free_.front();
  free_.pop_front();
  return buffer;
}

void ChunkWriter::submit(uint8_t* buffer, uint32_t size) {
  if (inline_) {
    // A one-chunk writer writes on the caller's thread before submit() returns.
    const int error = failed_ ? 0 : writeOne(buffer, size, inlinePosition_);
    std::lock_guard<std::mutex> guard(mutex_);
    if (error != 0 && !failed_) {
      failed_ = true;
      error_ = error;
    }
    if (error == 0 && !failed_) written_ += size;
    free_.push_back(buffer);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    queued_.emplace_back(buffer, size);
  }
  changed_.notify_all();
}

bool ChunkWriter::write(const uint8_t* data, uint64_t size) {
  while (size != 0) {
    uint8_t* buffer = this->buffer();
    if (buffer == nullptr) return false;
    // Pieces of at most chunkSize_: 2.5 MiB in 1 MiB chunks goes as 1, 1 and 0.5 MiB.
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(size, chunkSize_));
    std::memcpy(buffer, data, piece);
    submit(buffer, piece);
    data += piece;
    size -= piece;
  }
  return true;
}

bool ChunkWriter::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return (queued_.empty() && busy_ == 0) || failed_; });
  // After a failure the first wait may end with buffers still queued; the thread drains those
  // without writing them, so only the write in progress is waited for.
  changed_.wait(lock, [this] { return busy_ == 0; });
  return !failed_;
}

}  // namespace kv
