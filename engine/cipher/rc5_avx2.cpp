// Built with -mavx2 and reached only when the processor has AVX2. Besides
// intrinsics only secureZeroObject is called (it inlines to explicit_bzero):
// an out-of-line copy of a shared inline function emitted here, with AVX2
// instructions, could be the one the linker keeps for every caller.

#include <cstddef>
#include <cstdint>

#include "engine/cipher/rc5.h"
#include "platform/secure_zero.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kv {

#if defined(__x86_64__)

namespace {

// Eight blocks per register pair: `a` holds the eight A words (bytes 0-3,
// the `second` word), `b` the eight B words.
struct State {
  __m256i a, b;
};

// AVX2 has no rotation by a per-lane count: two shifts, the right one by
// 32 - c, which shifts everything out when c is 0.
inline __m256i rotl(__m256i x, __m256i count) {
  const __m256i c = _mm256_and_si256(count, _mm256_set1_epi32(31));
  return _mm256_or_si256(_mm256_sllv_epi32(x, c),
                         _mm256_srlv_epi32(x, _mm256_sub_epi32(_mm256_set1_epi32(32), c)));
}
inline __m256i rotr(__m256i x, __m256i count) {
  const __m256i c = _mm256_and_si256(count, _mm256_set1_epi32(31));
  return _mm256_or_si256(_mm256_srlv_epi32(x, c),
                         _mm256_sllv_epi32(x, _mm256_sub_epi32(_mm256_set1_epi32(32), c)));
}

// Blocks 0-3 and 4-7 as words (first, second) to the A and B registers.
// The lanes come out as 0 1 4 5 | 2 3 6 7, which storing undoes.
inline State loadGroup(const block::Words* in) {
  const auto* p = reinterpret_cast<const __m256i*>(in);
  const __m256 lo = _mm256_castsi256_ps(_mm256_loadu_si256(p));
  const __m256 hi = _mm256_castsi256_ps(_mm256_loadu_si256(p + 1));
  return {_mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))),
          _mm256_castps_si256(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)))};
}

inline void storeGroup(const State& s, block::Words* out) {
  auto* p = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(p, _mm256_unpacklo_epi32(s.b, s.a));
  _mm256_storeu_si256(p + 1, _mm256_unpackhi_epi32(s.b, s.a));
}

// G groups of 8 blocks in step: each half-round is a chain of five steps,
// and the other groups fill the wait. Returns the blocks done (n rounded
// down to a multiple of 8G).
template <int G, bool Encrypting>
size_t runGroups(const block::Words* in, block::Words* out, size_t n, const __m256i* s) {
  size_t i = 0;
  for (; i + 8 * G <= n; i += 8 * G) {
    State x[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) x[g] = loadGroup(in + i + 8 * g);
    if constexpr (Encrypting) {
#pragma GCC unroll 4
      for (int g = 0; g < G; ++g) {
        x[g].a = _mm256_add_epi32(x[g].a, s[0]);
        x[g].b = _mm256_add_epi32(x[g].b, s[1]);
      }
      for (int r = 1; r <= Rc5::kRounds; ++r) {
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
          x[g].a = _mm256_add_epi32(rotl(_mm256_xor_si256(x[g].a, x[g].b), x[g].b), s[2 * r]);
          x[g].b = _mm256_add_epi32(rotl(_mm256_xor_si256(x[g].b, x[g].a), x[g].a), s[2 * r + 1]);
        }
      }
    } else {
      for (int r = Rc5::kRounds; r >= 1; --r) {
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
          x[g].b = _mm256_xor_si256(rotr(_mm256_sub_epi32(x[g].b, s[2 * r + 1]), x[g].a), x[g].a);
          x[g].a = _mm256_xor_si256(rotr(_mm256_sub_epi32(x[g].a, s[2 * r]), x[g].b), x[g].b);
        }
      }
#pragma GCC unroll 4
      for (int g = 0; g < G; ++g) {
        x[g].b = _mm256_sub_epi32(x[g].b, s[1]);
        x[g].a = _mm256_sub_epi32(x[g].a, s[0]);
      }
    }
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) storeGroup(x[g], out + i + 8 * g);
  }
  return i;
}

template <bool Encrypting>
size_t runAll(const block::Words* in, block::Words* out, size_t n, const __m256i* s) {
  size_t done = runGroups<4, Encrypting>(in, out, n, s);
  done += runGroups<1, Encrypting>(in + done, out + done, n - done, s);
  return done;
}

}  // namespace

size_t Rc5::cryptManyAvx2(const block::Words* in, block::Words* out, size_t n, const uint32_t* table,
                          bool encrypting) {
  __m256i s[kTableWords];
  for (int i = 0; i < kTableWords; ++i) s[i] = _mm256_set1_epi32(static_cast<int>(table[i]));
  const size_t done = encrypting ? runAll<true>(in, out, n, s) : runAll<false>(in, out, n, s);
  secureZeroObject(s);
  _mm256_zeroall();
  return done;
}

#else

size_t Rc5::cryptManyAvx2(const block::Words*, block::Words*, size_t, const uint32_t*, bool) { return 0; }

#endif

}  // namespace kv
