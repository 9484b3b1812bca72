/*
 * Checks Sha1Digest against published SHA-1 examples and against Crypto++'s SHA1 for one-shot and
 * piecewise input, including lengths around the padding boundary. Confirms that Final leaves the
 * object ready for a fresh message. Checks Mash against a reference built from its definition:
 * each 20-byte output segment is the SHA-1 of a two-byte offset tag followed by the data, and
 * every pass after the first rehashes the previous output. Finally, when the processor has SHA
 * extensions, checks that the hardware and portable compression functions agree on random states
 * and blocks.
 */
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/cipher/mash.h"
#include "engine/cipher/sha1.h"
#include "engine/cipher/sha1_compress.h"

#include <cstring>
#include "support/hex.h"

namespace kv {
namespace {

using test::Bytes;
using test::toHex;

// Hashes the whole string in one DigestOnce call and returns the 20-byte digest as uppercase hex,
// matching the expected strings.
std::string sha1Hex(const std::string& message) {
  Sha1Digest sha;
  uint8_t digest[20];
  sha.DigestOnce(digest, reinterpret_cast<const uint8_t*>(message.data()),
                 static_cast<uint32_t>(message.size()));
  return toHex(digest, 20);
}

TEST(Sha1, FipsExamples) {
  EXPECT_EQ(sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
  EXPECT_EQ(sha1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(Sha1, OneMillionA) {
  Sha1Digest sha;
  const std::string chunk(1000, 'a');
  // 1000 updates of 1000 bytes each, one million bytes in all.
  for (int i = 0; i < 1000; ++i) sha.Update(reinterpret_cast<const uint8_t*>(chunk.data()), 1000);
  uint8_t digest[20];
  sha.Final(digest);
  EXPECT_EQ(toHex(digest, 20), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

// Any split of the message gives the same digest, including empty updates
// and unaligned pieces; lengths around the padding boundary (55, 56, 63,
// 64) are checked against an independent SHA-1.
TEST(Sha1, SplitsAndBoundariesMatchAnIndependentImplementation) {
  const Bytes message = test::randomBytes(1000, 3);
  // 55 bytes is the longest message whose padding still fits in one block (55 + 1 + 8 = 64), and
  // 56 pushes the length field into a second block.
  for (uint32_t length : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
    uint8_t expected[20];
    CryptoPP::SHA1().CalculateDigest(expected, message.data(), length);

    Sha1Digest whole;
    uint8_t digest[20];
    whole.DigestOnce(digest, message.data(), length);
    EXPECT_EQ(toHex(digest, 20), toHex(expected, 20)) << length;

    Sha1Digest pieces;
    // The sizes cycle. The zeros test empty updates, and 1 followed by 63 leaves later pieces off
    // block alignment. For example, length 65 is fed as 1, 63, 0 and then 64 clamped to 1.
    const uint32_t sizes[] = {1, 63, 0, 64, 100, 3, 0, 7};
    uint32_t pos = 0;
    for (int i = 0; pos < length; ++i) {
      uint32_t size = sizes[i % 8];
      // Clamps the last piece so the pieces add up to exactly length.
      if (size > length - pos) size = length - pos;
      pieces.Update(message.data() + pos, size);
      pos += size;
    }
    pieces.Final(digest);
    EXPECT_EQ(toHex(digest, 20), toHex(expected, 20)) << "split " << length;
  }
}

TEST(Sha1, FinalStartsTheNextMessage) {
  Sha1Digest sha;
  const uint8_t junk[] = {1, 2, 3, 4, 5};
  uint8_t digest[20];
  sha.Update(junk, 5);
  sha.Final(digest);
  sha.Update(reinterpret_cast<const uint8_t*>("abc"), 3);
  sha.Final(digest);
  // The digest equals that of "abc" alone, so Final must have cleared the five junk bytes from the
  // state.
  EXPECT_EQ(toHex(digest, 20), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(sha.DigestSize(), 20u);
}

// Mash written out from its definition with an independent SHA-1.
Bytes referenceMash(const Bytes& input, uint32_t n, int passes) {
  // m rounds n up to whole 20-byte segments. For example, n = 21 and n = 24 both give 40.
  const uint32_t m = (n + 19) / 20 * 20;
  Bytes b(m), a(m);
  auto segment = [](uint32_t off, const Bytes& data, uint8_t* out) {
    CryptoPP::SHA1 sha;
    // The tag is a zero byte and then the segment's offset mod 256, so segments at offsets 0, 20
    // and 40 hash different input.
    const uint8_t tag[2] = {0, static_cast<uint8_t>(off % 256)};
    sha.Update(tag, 2);
    sha.Update(data.data(), data.size());
    sha.Final(out);
  };
  for (uint32_t off = 0; off < n; off += 20) segment(off, input, b.data() + off);
  for (int p = 1; p < passes; ++p) {
    // Later passes hash the whole previous m-byte output, including the tail beyond n, so each
    // pass depends on every full segment of the one before.
    a = b;
    for (uint32_t off = 0; off < m; off += 20) segment(off, a, b.data() + off);
  }
  // Only the first n bytes are returned.
  b.resize(n);
  return b;
}

Bytes mash(const Bytes& input, uint32_t n, int passes) {
  Bytes out(n);
  Mash(input.data(), static_cast<uint32_t>(input.size()), out.data(), n, passes);
  return out;
}

TEST(Mash, MatchesItsDefinitionForEveryCallerShape) {
  const Bytes passphraseAndSalt = test::randomBytes(19, 11);
  // Passphrase derivation: keyLength + 8 for each cipher, 200 passes.
  for (uint32_t n : {64u, 24u, 40u}) {
    EXPECT_EQ(toHex(mash(passphraseAndSalt, n, 200)), toHex(referenceMash(passphraseAndSalt, n, 200))) << n;
  }
  // User-key generation: one pass over a 20-byte digest.
  const Bytes digest = test::randomBytes(20, 12);
  EXPECT_EQ(toHex(mash(digest, 64, 1)), toHex(referenceMash(digest, 64, 1)));
  // Segment boundaries.
  for (uint32_t n : {1u, 19u, 20u, 21u, 39u, 40u, 41u}) {
    EXPECT_EQ(toHex(mash(digest, n, 3)), toHex(referenceMash(digest, n, 3))) << n;
  }
}

TEST(Mash, OnePassIsTaggedSha1PerSegment) {
  const Bytes input = {'k', 'e', 'y'};
  const Bytes out = mash(input, 21, 1);
  uint8_t expected0[20], expected1[20];
  const Bytes tagged0 = {0, 0, 'k', 'e', 'y'}, tagged20 = {0, 20, 'k', 'e', 'y'};
  CryptoPP::SHA1().CalculateDigest(expected0, tagged0.data(), tagged0.size());
  CryptoPP::SHA1().CalculateDigest(expected1, tagged20.data(), tagged20.size());
  EXPECT_EQ(toHex(out.data(), 20), toHex(expected0, 20));
  // With n = 21 the second segment contributes a single byte.
  EXPECT_EQ(out[20], expected1[0]);
  // The offsets make the segments differ for the same input.
  const Bytes forty = mash(input, 40, 1);
  EXPECT_NE(toHex(forty.data(), 20), toHex(forty.data() + 20, 20));
}

TEST(Mash, PassesBelowTwoMeanOne) {
  const Bytes input = test::randomBytes(8, 5);
  const Bytes one = mash(input, 24, 1);
  // A pass count of zero or a negative one gives the same bytes as one pass, while two passes
  // differ.
  EXPECT_EQ(mash(input, 24, 0), one);
  EXPECT_EQ(mash(input, 24, -7), one);
  EXPECT_NE(mash(input, 24, 2), one);
}

TEST(Mash, LengthsAreSixteenBitCounts) {
  const Bytes input = test::randomBytes(8, 6);
  Bytes out(24);
  // 0x10018 as the output length means 24; 0x10008 as the input length 8.
  Mash(input.data(), 0x10008, out.data(), 0x10018, 2);
  EXPECT_EQ(out, referenceMash(input, 24, 2));
}

TEST(Mash, EmptyPassphraseStillStretchesTheSalt) {
  const Bytes salt = test::randomBytes(8, 9);
  // An 8-byte salt alone is stretched the same way, and a different salt gives different output.
  EXPECT_EQ(mash(salt, 64, 200), referenceMash(salt, 64, 200));
  EXPECT_NE(mash(salt, 64, 200), mash(test::randomBytes(8, 10), 64, 200));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Both compression functions give the same state for any state and block.
TEST(Sha1, HardwareAndPortableCompressionAgree) {
  // Skipped rather than failed on processors without the SHA extensions.
  if (!sha1HasShaExtensions()) GTEST_SKIP() << "this processor has no SHA extensions";
  for (uint32_t seed = 0; seed < 200; ++seed) {
    // Each seed runs 1 to 5 blocks. For example, seed 0 gives 1 block and seed 4 gives 5.
    const size_t blocks = 1 + seed % 5;
    // The starting state is random rather than SHA-1's initial values, so the two functions must
    // agree on any chaining state.
    const test::Bytes data = test::randomBytes(64 * blocks, seed), start = test::randomBytes(20, seed + 1000);
    uint32_t a[5], b[5];
    std::memcpy(a, start.data(), 20);
    std::memcpy(b, start.data(), 20);
    sha1CompressPortable(a, data.data(), blocks);
    sha1CompressShaNi(b, data.data(), blocks);
    ASSERT_EQ(0, std::memcmp(a, b, 20)) << seed;
  }
}

}  // namespace
}  // namespace kv
