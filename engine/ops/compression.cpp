#include "engine/ops/compression.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/job/file_task.h"
#include "engine/job/job_settings.h"
#include "platform/byte_buffer.h"

namespace kv {

bool IsCompressible(const ByteStatistics* statistics) {
  const float n = static_cast<float>(statistics->length);
  if (n == 0.0f) return false;  // the quotient below would not be a number
  const float e = n * 0.00390625f;

  // Every square is taken in extended precision and every partial sum is
  // rounded back to single precision; the threshold depends on that order.
  // `volatile` keeps the compiler from carrying the sum in a wider register.
  volatile float sum = 0.0f;
  for (int v = 0; v < 256; ++v) {
    const long double d = static_cast<long double>(statistics->counts[v]) - e;
    sum = static_cast<float>(d * d + sum);
  }
  const long double measure = std::sqrt(static_cast<long double>(sum) / n);
  return measure > 90.0L;
}

uint64_t compressionCapacity(uint32_t length) {
  return std::max<uint64_t>(uint64_t{length} + 13, compressBound(length));
}

bool StageProgress::advance(uint64_t bytes) {
  done_ = std::min(total_, done_ + bytes);
  // 64-bit: the span (at most 100) times 4 GiB does not fit 32 bits.
  const int32_t percent =
      total_ == 0 ? to_ : from_ + static_cast<int32_t>(uint64_t(to_ - from_) * done_ / total_);
  if (percent > shown_) {
    setPercent(task_, percent);
    shown_ = percent;
  }
  if (task_.run.jobSettings != nullptr && task_.run.jobSettings->onStagePoint)
    task_.run.jobSettings->onStagePoint(task_);
  return !cancelRequested(task_);
}

}  // namespace kv
