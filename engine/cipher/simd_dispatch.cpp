/*
 * Reports whether the processor has AVX2, asking it once and caching the answer; off x86-64 it is
 * always false.
 */
#include "engine/cipher/simd_dispatch.h"

namespace kv {

namespace {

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

bool simdAvailable() { return processorHasAvx2(); }

}  // namespace kv
