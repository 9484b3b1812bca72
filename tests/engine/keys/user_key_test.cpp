#include "engine/keys/user_key.h"

#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cipher/mash.h"
#include "engine/keys/key_id.h"
#include "support/hex.h"

namespace kv {
namespace {

using test::Bytes;

// ---- Key ID ----

TEST(KeyId, StoredFormIsMostSignificantByteFirst) {
  KeyId id;
  id.data1 = 0x01020304;
  id.data2 = 0x0506;
  id.data3 = 0x0708;
  for (int i = 0; i < 8; ++i) id.data4[i] = static_cast<uint8_t>(0x09 + i);
  uint8_t stored[16];
  storeKeyId(id, stored);
  EXPECT_EQ(test::toHex(stored, 16), "0102030405060708090A0B0C0D0E0F10");

  const KeyId back = loadKeyId(stored);
  EXPECT_EQ(back.data1, id.data1);
  EXPECT_EQ(back.data2, id.data2);
  EXPECT_EQ(back.data3, id.data3);
  EXPECT_EQ(Bytes(back.data4, back.data4 + 8), Bytes(id.data4, id.data4 + 8));
  EXPECT_FALSE(isZeroKeyId(id));
  KeyId onlyLast;
  onlyLast.data4[7] = 1;
  EXPECT_FALSE(isZeroKeyId(onlyLast));
  EXPECT_TRUE(isZeroKeyId(KeyId{}));
}

TEST(KeyId, TextHasTheThirdFieldInLowerCase) {
  KeyId id;
  id.data1 = 0x00ABCDEF;
  id.data2 = 0xABCD;
  id.data3 = 0xABCD;
  const uint8_t tail[8] = {0xAB, 0xCD, 0xEF, 0x0A, 0x00, 0x01, 0xFE, 0xDC};
  std::copy(tail, tail + 8, id.data4);
  EXPECT_EQ(FormatKeyId(id), "00ABCDEFABCDabcdABCDEF0A0001FEDC");
  EXPECT_EQ(FormatKeyId(KeyId{}), std::string(32, '0'));
}

TEST(KeyId, NewIdsAreRandomUuids) {
  KeyId a, b;
  ASSERT_TRUE(newKeyId(a));
  ASSERT_TRUE(newKeyId(b));
  uint8_t sa[16], sb[16];
  storeKeyId(a, sa);
  storeKeyId(b, sb);
  EXPECT_NE(test::toHex(sa, 16), test::toHex(sb, 16));
  // The UUID's version 4 sits in the third field's top digit and its variant
  // in the first byte of the fourth: the fields are the UUID's own.
  EXPECT_EQ(FormatKeyId(a)[12], '4');
  EXPECT_EQ(a.data4[0] & 0xC0, 0x80);
}

// ---- Entropy digest and expansion ----

// Every reading is 0x11223344, so after the k-th source of the whole run
// the accumulator is (0x11 k, 0x22 k, 0x33 k, 0x44 k) modulo 256, and the
// digest is SHA-1 over those accumulators, one per source.
Bytes expectedFeed(uint32_t sources) {
  Bytes fed;
  for (uint32_t k = 1; k <= sources; ++k) {
    for (uint32_t lane : {0x11u, 0x22u, 0x33u, 0x44u}) fed.push_back(static_cast<uint8_t>(lane * k));
  }
  return fed;
}

Bytes sha1(const Bytes& message) {
  Bytes digest(20);
  CryptoPP::SHA1().CalculateDigest(digest.data(), message.data(), message.size());
  return digest;
}

TEST(UserKey, DigestFoldsOneByteOfEachReadingIntoTheAccumulator) {
  struct Case {
    uint32_t rounds;
    uint32_t roundsRun;
  };
  // Zero rounds would make a key without entropy, and the largest unsigned
  // count would never end: both are brought into the setting's 1..9999.
  for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{0, 1}, Case{0xFFFFFFFFu, 9999}}) {
    SCOPED_TRACE(c.rounds);
    uint64_t readings = 0;
    const ReadingSource source = [&readings](uint32_t* out, uint32_t count) {
      for (uint32_t i = 0; i < count; ++i) out[i] = 0x11223344;
      readings += count;
      return true;
    };
    uint8_t digest[20];
    ASSERT_TRUE(digestUserKeyEntropy(c.rounds, source, digest));
    EXPECT_EQ(readings, 68ull * c.roundsRun);
    EXPECT_EQ(Bytes(digest, digest + 20), sha1(expectedFeed(17 * c.roundsRun)));
  }
}

TEST(UserKey, FailingRandomSourceClearsTheResult) {
  uint32_t calls = 0;
  const ReadingSource failing = [&calls](uint32_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) out[i] = 0x5A5A5A5A;
    return ++calls < 3;
  };
  uint8_t digest[20];
  EXPECT_FALSE(digestUserKeyEntropy(10, failing, digest));
  EXPECT_EQ(calls, 3u);  // stops at the failure
  EXPECT_EQ(Bytes(digest, digest + 20), Bytes(20, 0));
}

TEST(UserKey, KeyAndIvComeFromOneExpansionOfTheDigest) {
  const ReadingSource fixed = [](uint32_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) out[i] = 0x11223344;
    return true;
  };
  const Bytes digest = sha1(expectedFeed(17 * 3));
  for (uint32_t keyLength : {56u, 16u, 32u}) {
    SCOPED_TRACE(keyLength);
    // One pass of Mash to keyLength + 8 bytes: the key from offset 0, the IV
    // from offset keyLength.
    Bytes reference(keyLength + 8);
    Mash(digest.data(), 20, reference.data(), keyLength + 8, 1);
    Bytes expanded(keyLength + 8 + 4, 0xCC);  // with a guard after the end
    expandUserKeyDigest(digest.data(), keyLength, expanded.data());
    EXPECT_EQ(Bytes(expanded.begin(), expanded.begin() + keyLength + 8), reference);
    EXPECT_EQ(Bytes(expanded.end() - 4, expanded.end()), Bytes(4, 0xCC));

    Bytes generated(keyLength + 8 + 4, 0xCC);
    ASSERT_TRUE(generateUserKeyMaterialFrom(fixed, 3, keyLength, generated.data()));
    EXPECT_EQ(generated, expanded);
  }
}

TEST(UserKey, GenerationsDiffer) {
  Bytes first(56 + 8 + 4, 0xCC), second(56 + 8 + 4, 0xCC);
  ASSERT_TRUE(generateUserKeyMaterial(1, 56, first.data()));
  ASSERT_TRUE(generateUserKeyMaterial(200, 56, second.data()));
  EXPECT_NE(Bytes(first.begin(), first.begin() + 64), Bytes(second.begin(), second.begin() + 64));
  EXPECT_NE(Bytes(first.begin(), first.begin() + 64), Bytes(64, 0));
  EXPECT_EQ(Bytes(first.end() - 4, first.end()), Bytes(4, 0xCC));
}

}  // namespace
}  // namespace kv
