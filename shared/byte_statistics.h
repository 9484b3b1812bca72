#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kv {

// Byte-value and bit-position counts of one file. The counters are 64-bit
// so files of 4 GiB and more count right.
struct ByteStatistics {
  uint64_t length = 0;         // the file's length, from seeking to its end
  uint64_t counts[256] = {};   // counts[v]: bytes of value v
  uint64_t bitCounts[8] = {};  // bitCounts[k]: bytes with bit k set (k = 0 least significant)
};

// Told the bytes counted so far and the file's length, every 1 MiB or so;
// returning false stops the counting.
using StatisticsProgress = std::function<bool(uint64_t counted, uint64_t length)>;

// Reads the file in 1 MiB pieces and fills `record`: 0 when filled, 1 when
// the file cannot be opened (`error`, when given, receives the errno), 2
// when the path is not a regular file (a folder, FIFO, device or socket;
// such a file is opened without waiting on it and never read), 3 when
// `progress` stopped it. The record is left untouched unless the result is
// 0. A read error ends the counting early.
int gatherByteStatistics(const std::string& path, ByteStatistics& record, int* error = nullptr,
                         const StatisticsProgress& progress = {});

// The same counts for `size` bytes already in memory.
void countByteStatistics(const uint8_t* bytes, uint64_t size, ByteStatistics& record);

// How the count of a descriptor ended.
struct StreamCount {
  uint64_t counted = 0;  // bytes read and counted
  int readError = 0;     // errno of the read that ended the count, or 0 at the end of the data
  bool stopped = false;  // `progress` returned false
};

// Counts what `fd` gives from its position until its end; a failed read
// ends the count. Unless stopped, `record` is filled with the bytes counted
// as its length. `progress` is told every 1 MiB (with `length` as the total)
// and after a read interrupted by a signal. A regular file is read and
// counted by two threads in turn; anything else (a pipe, a terminal) only
// on the calling thread, so a signal still interrupts a read that waits.
StreamCount countStream(int fd, ByteStatistics& record, const StatisticsProgress& progress = {},
                        uint64_t length = 0);

}  // namespace kv
