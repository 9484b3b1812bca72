// The bulk kernels against the one-block path: every cipher, both
// directions, the AVX2 kernels and the portable ones, block counts around
// the group sizes, in place and out of place.

#include <gtest/gtest.h>

#include <vector>

#include "engine/cipher/blowfish.h"
#include "engine/cipher/cast128.h"
#include "engine/cipher/gost.h"
#include "engine/cipher/idea.h"
#include "engine/cipher/many_kernels.h"
#include "engine/cipher/rc5.h"
#include "engine/cipher/simd_dispatch.h"
#include "support/hex.h"

namespace kv {
namespace {

using block::Words;
using test::Bytes;
using test::fromHex;
using test::randomBytes;

// Around the AVX2 steps (8 and 32 blocks for GOST and RC5, 16 and 64 for IDEA) and
// the four-way interleave of the portable kernels.
const size_t kCounts[] = {0, 1, 2, 3, 7, 15, 16, 17, 33, 100, 1000};

// Random blocks, with some 16-bit words forced to 0 and 0xFFFF: IDEA's
// multiplication treats 0 as 65536, a case random data almost never hits.
std::vector<Words> testBlocks(size_t n, uint32_t seed) {
  const Bytes bytes = randomBytes(8 * n, seed);
  std::vector<Words> blocks(n);
  for (size_t i = 0; i < n; ++i) {
    blocks[i] = block::BigEndianBlock::load(bytes.data() + 8 * i);
    if (i % 5 == 1) blocks[i].first &= 0x0000FFFF;
    if (i % 7 == 2) blocks[i].second |= 0xFFFF0000;
    if (i % 11 == 3) blocks[i] = {0, 0};
  }
  return blocks;
}

// Which kernel runs the blocks: the one encryptMany and decryptMany choose
// (AVX2 where the processor has it), or the portable one alone. Ciphers
// without an AVX2 kernel have only the one path.
enum class Path { Dispatched, Portable };

template <class Cipher>
void runMany(const Cipher& cipher, const Words* in, Words* out, size_t n, bool encrypting, Path path) {
  if constexpr (requires { portableMany(cipher, in, out, n, encrypting); }) {
    if (path == Path::Portable) return portableMany(cipher, in, out, n, encrypting);
  }
  if (encrypting) {
    cipher.encryptMany(in, out, n);
  } else {
    cipher.decryptMany(in, out, n);
  }
}

template <class Cipher>
void keyCipher(Cipher& cipher, const Bytes& key) {
  cipher.SetKey(key.data(), static_cast<uint32_t>(key.size()));
  if constexpr (requires { cipher.prepareDecryption(); }) cipher.prepareDecryption();
}

template <class Cipher>
void expectManyMatchesOneBlock(const Bytes& key, Path path) {
  SCOPED_TRACE(test::toHex(key));
  Cipher cipher;
  keyCipher(cipher, key);
  for (const bool encrypting : {true, false}) {
    for (const size_t n : kCounts) {
      SCOPED_TRACE(testing::Message() << (encrypting ? "encrypt" : "decrypt") << " n=" << n);
      const std::vector<Words> in = testBlocks(n, static_cast<uint32_t>(n * 31 + key.size()));
      std::vector<Words> expected(n);
      for (size_t i = 0; i < n; ++i) expected[i] = encrypting ? cipher.encrypt(in[i]) : cipher.decrypt(in[i]);

      // One spare block past the end must stay untouched.
      std::vector<Words> out(n + 1, Words{0xEEEEEEEE, 0xEEEEEEEE});
      std::vector<Words> inPlace = in;
      runMany(cipher, in.data(), out.data(), n, encrypting, path);
      runMany(cipher, inPlace.data(), inPlace.data(), n, encrypting, path);
      EXPECT_EQ(out.back(), (Words{0xEEEEEEEE, 0xEEEEEEEE}));
      out.pop_back();
      EXPECT_EQ(out, expected);
      EXPECT_EQ(inPlace, expected);
    }
  }
}

class ManyBlocks : public testing::TestWithParam<Path> {};

TEST_P(ManyBlocks, BlowfishMatchesOneBlock) {
  for (const size_t length : {1u, 8u, 16u, 56u})
    expectManyMatchesOneBlock<Blowfish>(randomBytes(length, 1), GetParam());
}

TEST_P(ManyBlocks, Cast128MatchesOneBlock) {
  // Up to 10 key bytes select 12 rounds, longer keys 16.
  for (const size_t length : {5u, 10u, 11u, 16u})
    expectManyMatchesOneBlock<Cast128>(randomBytes(length, 2), GetParam());
}

TEST_P(ManyBlocks, Rc5MatchesOneBlock) {
  for (const uint32_t seed : {3u, 4u}) expectManyMatchesOneBlock<Rc5>(randomBytes(16, seed), GetParam());
}

TEST_P(ManyBlocks, IdeaMatchesOneBlock) {
  // The zero key makes many subkeys 0, the multiplier that stands for 65536;
  // the other keys put 0 and 1 into some of them.
  for (const char* key : {"00000000000000000000000000000000", "00000001000000000000FFFF00000000",
                          "0000FFFF0001000000000000FFFF0001"}) {
    expectManyMatchesOneBlock<Idea>(fromHex(key), GetParam());
  }
  for (const uint32_t seed : {5u, 6u}) expectManyMatchesOneBlock<Idea>(randomBytes(16, seed), GetParam());
}

TEST_P(ManyBlocks, GostMatchesOneBlock) {
  for (const uint32_t seed : {7u, 8u}) expectManyMatchesOneBlock<Gost>(randomBytes(32, seed), GetParam());
  expectManyMatchesOneBlock<Gost>(Bytes(32, 0xFF), GetParam());
}

// A known answer through the bulk path, every block in every lane position,
// and back.
template <class Cipher>
void expectVectorThroughMany(const char* keyHex, const char* plainHex, const char* cipherHex, Path path) {
  Cipher cipher;
  keyCipher(cipher, fromHex(keyHex));
  const Words plain = Cipher::load(fromHex(plainHex).data());
  const Words expected = Cipher::load(fromHex(cipherHex).data());
  std::vector<Words> blocks(35, plain);
  runMany(cipher, blocks.data(), blocks.data(), blocks.size(), true, path);
  EXPECT_EQ(blocks, std::vector<Words>(35, expected));
  runMany(cipher, blocks.data(), blocks.data(), blocks.size(), false, path);
  EXPECT_EQ(blocks, std::vector<Words>(35, plain));
}

TEST_P(ManyBlocks, IdeaReferenceVector) {
  expectVectorThroughMany<Idea>("00010002000300040005000600070008", "0000000100020003", "11FBED2B01986DE5",
                                GetParam());
}

TEST_P(ManyBlocks, GostKnownAnswer) {
  expectVectorThroughMany<Gost>("00112233445566778899AABBCCDDEEFFFFEEDDCCBBAA99887766554433221100",
                                "0123456789ABCDEF", "0BB4F5AD8D99F4B5", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dispatch, ManyBlocks, testing::Values(Path::Dispatched, Path::Portable),
                         [](const testing::TestParamInfo<Path>& info) {
                           return info.param == Path::Dispatched ? "Dispatched" : "Portable";
                         });

TEST(SimdDispatch, TheProcessorAloneChoosesTheKernel) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  EXPECT_EQ(simdAvailable(), __builtin_cpu_supports("avx2") != 0);
#else
  EXPECT_FALSE(simdAvailable());
#endif
}

// The AVX2 kernel alone does whole groups only, as the portable one would,
// and nothing at all on a processor without AVX2.
template <class Cipher>
void expectAvx2DoesWholeGroups(const Bytes& key, size_t group) {
  Cipher cipher;
  keyCipher(cipher, key);
  for (const bool encrypting : {true, false}) {
    for (const size_t n : kCounts) {
      SCOPED_TRACE(testing::Message() << (encrypting ? "encrypt" : "decrypt") << " n=" << n);
      const std::vector<Words> in = testBlocks(n, static_cast<uint32_t>(n * 17 + 5));
      std::vector<Words> expected(n);
      portableMany(cipher, in.data(), expected.data(), n, encrypting);
      const Words untouched{0xEEEEEEEE, 0xEEEEEEEE};
      std::vector<Words> out(n, untouched);
      const size_t done = avx2Many(cipher, in.data(), out.data(), n, encrypting);
      EXPECT_EQ(done, simdAvailable() ? n / group * group : 0u);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], i < done ? expected[i] : untouched) << "block " << i;
    }
  }
}

TEST(SimdDispatch, TheAvx2KernelsDoWholeGroupsOnly) {
  expectAvx2DoesWholeGroups<Gost>(randomBytes(32, 9), 8);
  expectAvx2DoesWholeGroups<Idea>(randomBytes(16, 10), 16);
  expectAvx2DoesWholeGroups<Rc5>(randomBytes(16, 11), 8);
}

}  // namespace
}  // namespace kv
