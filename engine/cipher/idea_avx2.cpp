// Built with -mavx2 and reached only when the processor has AVX2. Besides
// intrinsics only secureZeroObject is called (it inlines to explicit_bzero):
// an out-of-line copy of a shared inline function emitted here, with AVX2
// instructions, could be the one the linker keeps for every caller.

#include <cstddef>
#include <cstdint>

#include "engine/cipher/idea.h"
#include "platform/secure_zero.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kv {

#if defined(__x86_64__)

namespace {

// Each subkey broadcast to 16 lanes, with what the multiplication by it
// needs beside: whether it is 0 (standing for 65536) and 1 - subkey.
struct KeyVectors {
  __m256i key[Idea::kSubkeys];
  __m256i isZero[Idea::kSubkeys];
  __m256i oneMinus[Idea::kSubkeys];
};

// The four 16-bit words of 16 blocks, word i of every block in xi.
struct State {
  __m256i x1, x2, x3, x4;
};

// a * key modulo 65537 in every lane, 0 standing for 65536. For nonzero
// operands the product hi * 65536 + lo is congruent to lo - hi, plus 65537
// when that borrows. A zero operand gives lo = hi = 0 and so 0 here; the
// true result is then 1 - a - key, added under the mask.
inline __m256i mulMod(__m256i a, const KeyVectors& k, int i) {
  const __m256i lo = _mm256_mullo_epi16(a, k.key[i]);
  const __m256i hi = _mm256_mulhi_epu16(a, k.key[i]);
  const __m256i noBorrow = _mm256_cmpeq_epi16(_mm256_max_epu16(lo, hi), lo);
  const __m256i borrow = _mm256_add_epi16(noBorrow, _mm256_set1_epi16(1));
  const __m256i product = _mm256_add_epi16(_mm256_sub_epi16(lo, hi), borrow);
  const __m256i zero = _mm256_or_si256(_mm256_cmpeq_epi16(a, _mm256_setzero_si256()), k.isZero[i]);
  return _mm256_or_si256(product, _mm256_and_si256(zero, _mm256_sub_epi16(k.oneMinus[i], a)));
}

inline void ideaRound(State& s, const KeyVectors& k, int z) {
  const __m256i a = mulMod(s.x1, k, z);
  const __m256i b = _mm256_add_epi16(s.x2, k.key[z + 1]);
  const __m256i c = _mm256_add_epi16(s.x3, k.key[z + 2]);
  const __m256i d = mulMod(s.x4, k, z + 3);
  const __m256i t1 = mulMod(_mm256_xor_si256(a, c), k, z + 4);
  const __m256i t2 = mulMod(_mm256_add_epi16(_mm256_xor_si256(b, d), t1), k, z + 5);
  const __m256i t3 = _mm256_add_epi16(t1, t2);
  s.x1 = _mm256_xor_si256(a, t2);
  s.x2 = _mm256_xor_si256(c, t2);
  s.x3 = _mm256_xor_si256(b, t3);
  s.x4 = _mm256_xor_si256(d, t3);
}

inline void outputTransform(State& s, const KeyVectors& k) {
  const __m256i y1 = mulMod(s.x1, k, 48);
  const __m256i y2 = _mm256_add_epi16(s.x3, k.key[49]);
  const __m256i y3 = _mm256_add_epi16(s.x2, k.key[50]);
  const __m256i y4 = mulMod(s.x4, k, 51);
  s = {y1, y2, y3, y4};
}

// Four dwords from each of a, b, c, d per 128-bit half, transposed; its
// own inverse.
inline void transpose(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
  const __m256i t0 = _mm256_unpacklo_epi32(a, b), t1 = _mm256_unpacklo_epi32(c, d);
  const __m256i t2 = _mm256_unpackhi_epi32(a, b), t3 = _mm256_unpackhi_epi32(c, d);
  a = _mm256_unpacklo_epi64(t0, t1);
  b = _mm256_unpackhi_epi64(t0, t1);
  c = _mm256_unpacklo_epi64(t2, t3);
  d = _mm256_unpackhi_epi64(t2, t3);
}

// A block in word form is, as 16-bit units from the low address,
// x2 x1 x4 x3. Per 128-bit half (two blocks) this gathers x1 x1' x2 x2'
// x3 x3' x4 x4'; after the transpose each register holds one word of all
// 16 blocks (in a fixed lane order that storing undoes).
inline State loadGroup(const block::Words* in) {
  const __m256i group = _mm256_setr_epi8(2, 3, 10, 11, 0, 1, 8, 9, 6, 7, 14, 15, 4, 5, 12, 13,  //
                                         2, 3, 10, 11, 0, 1, 8, 9, 6, 7, 14, 15, 4, 5, 12, 13);
  const auto* p = reinterpret_cast<const __m256i*>(in);
  State s{_mm256_shuffle_epi8(_mm256_loadu_si256(p), group),
          _mm256_shuffle_epi8(_mm256_loadu_si256(p + 1), group),
          _mm256_shuffle_epi8(_mm256_loadu_si256(p + 2), group),
          _mm256_shuffle_epi8(_mm256_loadu_si256(p + 3), group)};
  transpose(s.x1, s.x2, s.x3, s.x4);
  return s;
}

inline void storeGroup(State s, block::Words* out) {
  const __m256i ungroup = _mm256_setr_epi8(4, 5, 0, 1, 12, 13, 8, 9, 6, 7, 2, 3, 14, 15, 10, 11,  //
                                           4, 5, 0, 1, 12, 13, 8, 9, 6, 7, 2, 3, 14, 15, 10, 11);
  transpose(s.x1, s.x2, s.x3, s.x4);
  auto* p = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(p, _mm256_shuffle_epi8(s.x1, ungroup));
  _mm256_storeu_si256(p + 1, _mm256_shuffle_epi8(s.x2, ungroup));
  _mm256_storeu_si256(p + 2, _mm256_shuffle_epi8(s.x3, ungroup));
  _mm256_storeu_si256(p + 3, _mm256_shuffle_epi8(s.x4, ungroup));
}

// G groups of 16 blocks in step: each round is a chain of three
// multiplications, and the other groups fill the wait (four groups measured
// about 1.4 times as fast as two). Returns the blocks done (n rounded down
// to a multiple of 16G).
template <int G>
size_t runGroups(const block::Words* in, block::Words* out, size_t n, const KeyVectors& k) {
  size_t i = 0;
  for (; i + 16 * G <= n; i += 16 * G) {
    State s[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) s[g] = loadGroup(in + i + 16 * g);
    for (int r = 0; r < 48; r += 6) {
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g) ideaRound(s[g], k, r);
    }
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      outputTransform(s[g], k);
      storeGroup(s[g], out + i + 16 * g);
    }
  }
  return i;
}

}  // namespace

size_t Idea::cryptManyAvx2(const block::Words* in, block::Words* out, size_t n, const uint32_t* z) {
  KeyVectors k;
  for (int i = 0; i < kSubkeys; ++i) {
    k.key[i] = _mm256_set1_epi16(static_cast<short>(z[i]));
    k.isZero[i] = _mm256_cmpeq_epi16(k.key[i], _mm256_setzero_si256());
    k.oneMinus[i] = _mm256_sub_epi16(_mm256_set1_epi16(1), k.key[i]);
  }
  size_t done = runGroups<4>(in, out, n, k);
  done += runGroups<1>(in + done, out + done, n - done, k);
  secureZeroObject(k);
  _mm256_zeroall();
  return done;
}

#else

size_t Idea::cryptManyAvx2(const block::Words*, block::Words*, size_t, const uint32_t*) { return 0; }

#endif

}  // namespace kv
