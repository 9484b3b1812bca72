/*
 * Provides the SHA-1 compression function in two forms: portable code for one block at a time, and
 * a version using the x86 SHA instructions over many blocks. sha1Compress picks one on its first
 * call, based on a cpuid check whose result sha1HasShaExtensions caches in a function-local
 * static. Both forms read 64-byte blocks as big-endian words and add the result into the caller's
 * five-word state.
 */
#include "engine/cipher/sha1_compress.h"

#include <cpuid.h>
#include <immintrin.h>

#include <bit>

#include "engine/cipher/block_bytes.h"
#include "platform/secure_zero.h"

namespace kv {

namespace {

inline uint32_t f1(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t f2(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t f3(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

}  // namespace

void sha1CompressPortable(uint32_t* state, const uint8_t* block) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = block::readBE32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

  // The schedule is kept as a rolling window of 16 words.
  auto expand = [&w](int i) {
    // Computes W[i] = rotl(W[i-3] ^ W[i-8] ^ W[i-14] ^ W[i-16], 1) with indices modulo 16.
    // Example: i = 16 reads slots 13, 8, 2 and 0 and overwrites slot 0.
    const uint32_t v = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    w[i & 15] = v;
    return v;
  };
  // Rather than moving values between variables, each of the five calls in a macro pass names the
  // words in a rotated order. After five steps the names line up again, which is why the loop
  // advances by 5.
  auto step = [](uint32_t a, uint32_t& b, uint32_t& e, uint32_t f, uint32_t k, uint32_t x) {
    e += std::rotl(a, 5) + f + k + x;
    b = std::rotl(b, 30);
  };
#define KV_SHA1_ROUNDS(F, K, FIRST, WORD)       \
  for (int i = FIRST; i < FIRST + 20; i += 5) { \
    step(a, b, e, F(b, c, d), K, WORD(i));      \
    step(e, a, d, F(a, b, c), K, WORD(i + 1));  \
    step(d, e, c, F(e, a, b), K, WORD(i + 2));  \
    step(c, d, b, F(d, e, a), K, WORD(i + 3));  \
    step(b, c, a, F(c, d, e), K, WORD(i + 4));  \
  }
// Words 0 to 15 are the loaded block; from 16 on they are expanded, which happens inside the first
// 20 rounds.
#define KV_SHA1_DIRECT(i) (i < 16 ? w[i] : expand(i))
  KV_SHA1_ROUNDS(f1, 0x5A827999, 0, KV_SHA1_DIRECT)
  KV_SHA1_ROUNDS(f2, 0x6ED9EBA1, 20, expand)
  KV_SHA1_ROUNDS(f3, 0x8F1BBCDC, 40, expand)
  KV_SHA1_ROUNDS(f2, 0xCA62C1D6, 60, expand)
#undef KV_SHA1_DIRECT
#undef KV_SHA1_ROUNDS

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  secureZeroObject(w);
}

namespace {

// Four rounds with round function F, and the message words for the next
// group: W[k] = msg2(msg1(W[k-4], W[k-3]) ^ W[k-2], W[k-1]).
template <int F>
__attribute__((target("sha,sse4.1,ssse3"))) inline void shaNiGroup(__m128i& abcd, __m128i& previous,
                                                                   __m128i* w, int k) {
  // w holds four vectors of four words, and slot k&3 holds words 4k to 4k+3. Example: k = 4
  // computes words 16 to 19 from slots 0 to 3 and stores them in slot 0.
  if (k >= 4) {
    w[k & 3] = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w[k & 3], w[(k + 1) & 3]), w[(k + 2) & 3]),
                                  w[(k + 3) & 3]);
  }
  // E for these four rounds comes from the abcd of four rounds earlier, combined with the message
  // words.
  const __m128i e = _mm_sha1nexte_epu32(previous, w[k & 3]);
  previous = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, F);
}

}  // namespace

__attribute__((target("sha,sse4.1,ssse3"))) void sha1CompressShaNi(uint32_t* state, const uint8_t* block,
                                                                   size_t blocks) {
  const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  // E goes in the top lane and the other lanes are zero.
  __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  __m128i w[4];
  for (; blocks != 0; --blocks, block += 64) {
    const __m128i e0 = e;
    const __m128i abcdSaved = abcd;
    for (int i = 0; i < 4; ++i) {
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteOrder);
    }
    __m128i previous = abcd;
    // The first group has no earlier abcd, so E is simply the saved E plus the first words.
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, w[0]), 0);
    // 20 groups of four rounds make 80; the template argument picks the round function for each 20
    // rounds.
    for (int k = 1; k < 5; ++k) shaNiGroup<0>(abcd, previous, w, k);
    for (int k = 5; k < 10; ++k) shaNiGroup<1>(abcd, previous, w, k);
    for (int k = 10; k < 15; ++k) shaNiGroup<2>(abcd, previous, w, k);
    for (int k = 15; k < 20; ++k) shaNiGroup<3>(abcd, previous, w, k);
    // Derives the final E and adds the saved E to it, matching the portable code's state[4] += e.
    e = _mm_sha1nexte_epu32(previous, e0);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  abcd = _mm_shuffle_epi32(abcd, 0x1B);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abcd);
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
  for (auto& word : w) word = _mm_setzero_si128();
}

// Asked of cpuid directly: not every compiler's __builtin_cpu_supports
// knows the "sha" feature.
bool sha1HasShaExtensions() {
  static const bool available = [] {
    unsigned a, b, c, d;
    // Both SSE4.1 and the SHA feature bit must be present before the SHA-extension path is used.
    const bool sse41 = __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_SSE4_1) != 0;
    const bool sha = __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_SHA) != 0;
    return sse41 && sha;
  }();
  return available;
}

void sha1CompressPortable(uint32_t* state, const uint8_t* block, size_t blocks) {
  for (; blocks != 0; --blocks, block += 64) sha1CompressPortable(state, block);
}

void sha1Compress(uint32_t* state, const uint8_t* block, size_t blocks) {
  using Compress = void (*)(uint32_t*, const uint8_t*, size_t);
  // Chosen on the first call and kept for the life of the process.
  static const Compress compress =
      sha1HasShaExtensions() ? sha1CompressShaNi : Compress{sha1CompressPortable};
  compress(state, block, blocks);
}

}  // namespace kv
