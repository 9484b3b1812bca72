// Built with -mavx2 and reached only when the processor has AVX2. Besides
// intrinsics only secureZeroObject is called (it inlines to explicit_bzero):
// an out-of-line copy of a shared inline function emitted here, with AVX2
// instructions, could be the one the linker keeps for every caller.

#include <cstddef>
#include <cstdint>

#include "engine/cipher/gost.h"
#include "platform/secure_zero.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kv {

#if defined(__x86_64__)

namespace {

// The substitution of a 32-bit lane as byte shuffles: byte j's low nibble
// goes through row 7 - 2j and its high nibble through row 6 - 2j (row 0
// takes the top nibble). Each shuffle looks up one row for all bytes; a
// byte mask keeps the byte that row belongs to. Plain constant bytes, so
// that nothing runs before the processor has been checked.
struct alignas(32) SBoxBytes {
  uint8_t low[4][32];   // row 7 - 2j, for the low nibble of byte j
  uint8_t high[4][32];  // row 6 - 2j, already shifted into the high nibble
};

constexpr SBoxBytes makeSBoxBytes() {
  SBoxBytes b{};
  for (int j = 0; j < 4; ++j) {
    for (int e = 0; e < 32; ++e) {
      b.low[j][e] = Gost::kSBoxRows[7 - 2 * j][e & 15];
      b.high[j][e] = static_cast<uint8_t>(Gost::kSBoxRows[6 - 2 * j][e & 15] << 4);
    }
  }
  return b;
}

constexpr SBoxBytes kSBoxBytes = makeSBoxBytes();

struct SBoxVectors {
  __m256i low[4], high[4], byteMask[4], nibble;
};

inline SBoxVectors loadSBox() {
  SBoxVectors v;
  for (int j = 0; j < 4; ++j) {
    v.low[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSBoxBytes.low[j]));
    v.high[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kSBoxBytes.high[j]));
    v.byteMask[j] = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * j)));
  }
  v.nibble = _mm256_set1_epi8(0x0F);
  return v;
}

// f(x) in every lane: substitution, then rotation left by 11.
inline __m256i fVector(__m256i x, const SBoxVectors& box) {
  const __m256i lo = _mm256_and_si256(x, box.nibble);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(x, 4), box.nibble);
  const auto byte = [&](int j) {
    const __m256i both =
        _mm256_or_si256(_mm256_shuffle_epi8(box.low[j], lo), _mm256_shuffle_epi8(box.high[j], hi));
    return _mm256_and_si256(both, box.byteMask[j]);
  };
  // Written out rather than looped, so that the four bytes stay in registers.
  const __m256i sub = _mm256_or_si256(_mm256_or_si256(byte(0), byte(1)), _mm256_or_si256(byte(2), byte(3)));
  return _mm256_or_si256(_mm256_slli_epi32(sub, 11), _mm256_srli_epi32(sub, 21));
}

// n1 holds the `first` words of 8 blocks, n2 the `second` words, in block
// order.
struct State {
  __m256i n1, n2;
};

inline State loadGroup(const block::Words* in) {
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const auto* p = reinterpret_cast<const __m256i*>(in);
  const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(p), split);
  const __m256i b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(p + 1), split);
  return {_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31)};
}

// Stores the blocks n2 || n1, as the last round leaves them exchanged.
inline void storeExchanged(State s, block::Words* out) {
  const __m256i join = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  auto* p = reinterpret_cast<__m256i*>(out);
  const __m256i a = _mm256_permute2x128_si256(s.n2, s.n1, 0x20);
  const __m256i b = _mm256_permute2x128_si256(s.n2, s.n1, 0x31);
  _mm256_storeu_si256(p, _mm256_permutevar8x32_epi32(a, join));
  _mm256_storeu_si256(p + 1, _mm256_permutevar8x32_epi32(b, join));
}

// G groups of 8 blocks in step, so that the groups' shuffles fill each
// other's wait along the round chain. Returns the blocks done (n rounded
// down to a multiple of 8G).
template <int G>
size_t runGroups(const block::Words* in, block::Words* out, size_t n, const __m256i* k, const uint8_t* order,
                 const SBoxVectors& box) {
  size_t i = 0;
  for (; i + 8 * G <= n; i += 8 * G) {
    State s[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) s[g] = loadGroup(in + i + 8 * g);
    for (int r = 0; r < 32; r += 2) {
      const __m256i even = k[order[r]], odd = k[order[r + 1]];
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g)
        s[g].n2 = _mm256_xor_si256(s[g].n2, fVector(_mm256_add_epi32(s[g].n1, even), box));
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g)
        s[g].n1 = _mm256_xor_si256(s[g].n1, fVector(_mm256_add_epi32(s[g].n2, odd), box));
    }
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) storeExchanged(s[g], out + i + 8 * g);
  }
  return i;
}

}  // namespace

size_t Gost::cryptManyAvx2(const block::Words* in, block::Words* out, size_t n, const uint32_t* key,
                           const uint8_t* order) {
  const SBoxVectors box = loadSBox();
  __m256i k[8];
  for (int i = 0; i < 8; ++i) k[i] = _mm256_set1_epi32(static_cast<int>(key[i]));
  // Each round is a chain of about a dozen dependent steps; four groups in
  // step measured about twice as fast as two.
  size_t done = runGroups<4>(in, out, n, k, order, box);
  done += runGroups<1>(in + done, out + done, n - done, k, order, box);
  secureZeroObject(k);
  _mm256_zeroall();
  return done;
}

#else

size_t Gost::cryptManyAvx2(const block::Words*, block::Words*, size_t, const uint32_t*, const uint8_t*) {
  return 0;
}

#endif

}  // namespace kv
