#include "engine/cipher/simd_dispatch.h"

#include <atomic>

namespace kv {

namespace {

std::atomic<bool> simdAllowed{true};

bool processorHasAvx2() {
#if defined(__x86_64__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace

bool simdAvailable() { return processorHasAvx2() && simdAllowed.load(std::memory_order_relaxed); }

void setSimdAllowed(bool allowed) { simdAllowed.store(allowed, std::memory_order_relaxed); }

}  // namespace kv
