// Published test vectors for the five block ciphers; for GOST with
// Korvessan's S-box rows, where none are published, a round-by-round
// reference with its own copy of the rows and frozen known answers.

#include <gtest/gtest.h>

#include <bit>

#include "engine/cipher/blowfish.h"
#include "engine/cipher/cast128.h"
#include "engine/cipher/gost.h"
#include "engine/cipher/idea.h"
#include "engine/cipher/rc5.h"
#include "support/hex.h"
#include "support/slow_gost.h"
#include "support/transform_harness.h"

namespace kv {
namespace {

using test::Bytes;
using test::fromHex;
using test::slowGostEncrypt;
using test::slowGostF;
using test::toHex;

// Hex strings are compared directly with toHex output, so they are written in the same case.
struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Runs one 8-byte block through encryption, checks the result against the vector, then decrypts it
// back.
template <class Cipher>
void checkVector(const Vector& v) {
  SCOPED_TRACE(v.key);
  const Bytes key = fromHex(v.key), plain = fromHex(v.plain);
  Cipher cipher;
  cipher.SetKey(key.data(), static_cast<uint32_t>(key.size()));
  // The requires-expression calls prepareDecryption only on ciphers that declare it, before any
  // DecryptBlock.
  if constexpr (requires { cipher.prepareDecryption(); }) cipher.prepareDecryption();
  uint8_t encrypted[8], decrypted[8];
  cipher.EncryptBlock(plain.data(), encrypted);
  EXPECT_EQ(toHex(encrypted, 8), v.cipher);
  cipher.DecryptBlock(encrypted, decrypted);
  EXPECT_EQ(toHex(decrypted, 8), toHex(plain));
}

// Eric Young's variable-key set.
const Vector kBlowfishVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

TEST(Blowfish, VariableKeyVectors) {
  for (const Vector& v : kBlowfishVectors) checkVector<Blowfish>(v);
}

// The set-key series: prefixes of one 24-byte key, lengths 1..24.
TEST(Blowfish, KeyLengthVectors) {
  // Key length len uses the first len bytes of this 24-byte key.
  const Bytes key = fromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const Bytes plain = fromHex("FEDCBA9876543210");
  const char* expected[24] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05", "B39E44481BDB1E6E",
      "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577", "122BA70B3AB64AE0",
      "3A833C9AFFC537F6", "9409DA87A90F6BF2", "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
      "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
  };
  // A fresh object on each pass, so no key schedule carries over between lengths.
  for (uint32_t len = 1; len <= 24; ++len) {
    Blowfish cipher;
    cipher.SetKey(key.data(), len);
    uint8_t out[8];
    cipher.EncryptBlock(plain.data(), out);
    EXPECT_EQ(toHex(out, 8), expected[len - 1]) << "key length " << len;
  }
}

// The chaining examples of the same vector set; ECB/CBC pad with zeros
// exactly as the engine does.
TEST(Blowfish, ChainingModeVectors) {
  const Bytes key = fromHex("0123456789ABCDEFF0E1D2C3B4A59687");
  const Bytes iv = fromHex("FEDCBA9876543210");
  // 29 bytes, not a whole number of blocks. The first call returns 32 bytes, four zero-padded
  // blocks. The other two return 29 bytes and share their first 8, which come only from key, IV
  // and the first 8 plaintext bytes.
  const Bytes plain = fromHex("37363534333231204E6F77206973207468652074696D6520666F722000");
  EXPECT_EQ(toHex(test::encryptWith(2, key, iv, plain)),
            "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
  EXPECT_EQ(toHex(test::encryptWith(4, key, iv, plain)),
            "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200519D57A6C3");
  EXPECT_EQ(toHex(test::encryptWith(3, key, iv, plain)),
            "E73214A2822139CA62B343CC5B65587310DD908D0C241B2263C2CF80DA");
}

TEST(Blowfish, KeyBytesAreTakenCyclically) {
  // A key repeated to any length is the same key.
  const Bytes five = fromHex("0102030405");
  // 25 bytes are five copies of the 5-byte key; 25 is a multiple of 5, so cycling either key
  // yields the same byte sequence.
  const Bytes repeated = fromHex("01020304050102030405010203040501020304050102030405");
  Blowfish a, b;
  a.SetKey(five.data(), 5);
  b.SetKey(repeated.data(), static_cast<uint32_t>(repeated.size()));
  const Bytes plain = fromHex("0011223344556677");
  uint8_t x[8], y[8];
  a.EncryptBlock(plain.data(), x);
  b.EncryptBlock(plain.data(), y);
  EXPECT_EQ(toHex(x, 8), toHex(y, 8));
}

// RFC 2144, Appendix B.1.
TEST(Cast128, RfcSingleBlockVectors) {
  // The same plaintext under keys of 16, 10 and 5 bytes.
  checkVector<Cast128>({"0123456712345678234567893456789A", "0123456789ABCDEF", "238B4FE5847E44B2"});
  checkVector<Cast128>({"01234567123456782345", "0123456789ABCDEF", "EB6A711A2C02271B"});
  checkVector<Cast128>({"0123456712", "0123456789ABCDEF", "7AC816D16E9B302E"});
}

// RFC 2144, Appendix B.2: a million rounds of mutual encryption.
TEST(Cast128, RfcMaintenanceTest) {
  // a and b start equal. Each iteration encrypts both 8-byte halves of a under key b, then both
  // halves of b under the a just changed.
  Bytes a = fromHex("0123456712345678234567893456789A");
  Bytes b = a;
  for (int i = 0; i < 1000000; ++i) {
    Cast128 keyB;
    keyB.SetKey(b.data(), 16);
    keyB.EncryptBlock(a.data(), a.data());
    keyB.EncryptBlock(a.data() + 8, a.data() + 8);
    Cast128 keyA;
    keyA.SetKey(a.data(), 16);
    keyA.EncryptBlock(b.data(), b.data());
    keyA.EncryptBlock(b.data() + 8, b.data() + 8);
  }
  EXPECT_EQ(toHex(a), "EEA9D0A249FD3BA6B3436FB89D6DCA92");
  EXPECT_EQ(toHex(b), "B2C95EB00C31AD7180AC05B8E83D696E");
}

// A 10-byte key (80 bits) gets 12 rounds, while 11 bytes already gets 16.
TEST(Cast128, RoundCountAndShortKeyPadding) {
  const Bytes ten = fromHex("00112233445566778899");
  const Bytes eleven = fromHex("00112233445566778899AA");
  Cast128 c10, c11;
  c10.SetKey(ten.data(), 10);
  c11.SetKey(eleven.data(), 11);
  EXPECT_EQ(c10.rounds(), 12);
  EXPECT_EQ(c11.rounds(), 16);

  // Five bytes and the same five bytes zero-padded to 16: same subkeys,
  // only the round count differs.
  const Bytes five = fromHex("0102030405");
  const Bytes padded = fromHex("01020304050000000000000000000000");
  Cast128 shortKey, longKey;
  shortKey.SetKey(five.data(), 5);
  longKey.SetKey(padded.data(), 16);
  // All 16 masking and rotation subkeys are compared, including those past round 12 that the short
  // key never uses.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(shortKey.maskingKey(i), longKey.maskingKey(i));
    EXPECT_EQ(shortKey.rotationKey(i), longKey.rotationKey(i));
  }
  EXPECT_EQ(shortKey.rounds(), 12);
  EXPECT_EQ(longKey.rounds(), 16);
}

// The reference vector of IDEA's designers.
TEST(Idea, ReferenceVector) {
  checkVector<Idea>({"00010002000300040005000600070008", "0000000100020003", "11FBED2B01986DE5"});
}

TEST(Idea, MultiplicationTreatsZeroAs65536) {
  EXPECT_EQ(Idea::mul(0, 0), 1u);            // 65536 * 65536 mod 65537 = 1
  EXPECT_EQ(Idea::mul(0, 1), 0u);            // 65536, written as 0
  EXPECT_EQ(Idea::mul(2, 32769), 1u);        // 65538 mod 65537
  EXPECT_EQ(Idea::mul(0xFFFF, 0xFFFF), 4u);  // (-2)(-2)
  // The inverse must hold at the edges too. 0 stands for 65536, which is -1 mod 65537, so it is
  // its own inverse. 65535 is -2, whose inverse is 32768.
  for (uint32_t a : {0u, 1u, 2u, 3u, 255u, 65535u, 40000u}) {
    EXPECT_EQ(Idea::mul(a, Idea::multiplicativeInverse(a)), 1u) << a;
  }
}

// IDEA's first eight subkeys are the key's 16-bit words, so zero words yield zero subkeys. Their
// inverted decryption keys must follow the zero-as-65536 rule for the round trip to work.
TEST(Idea, InvertedKeysDecryptKeysWithZeroWords) {
  for (const char* key : {"00000000000000000000000000000000", "00000001000000000000FFFF00000000",
                          "0000123400005678000000000000ABCD"}) {
    const Bytes k = fromHex(key), plain = fromHex("0123456789ABCDEF");
    Idea cipher;
    cipher.SetKey(k.data(), 16);
    cipher.prepareDecryption();
    uint8_t enc[8], dec[8];
    cipher.EncryptBlock(plain.data(), enc);
    cipher.DecryptBlock(enc, dec);
    EXPECT_EQ(toHex(dec, 8), toHex(plain)) << key;
  }
}

// RC5-32/12/16 vectors published by the cipher's designer.
TEST(Rc5, DesignerVectors) {
  // The vectors chain: each plaintext is the previous ciphertext.
  const Vector vectors[] = {
      {"00000000000000000000000000000000", "0000000000000000", "21A5DBEE154B8F6D"},
      {"915F4619BE41B2516355A50110A9CE91", "21A5DBEE154B8F6D", "F7C013AC5B2B8952"},
      {"783348E75AEB0F2FD7B169BB8DC16787", "F7C013AC5B2B8952", "2F42B3B70369FC92"},
      {"DC49DB1375A5584F6485B413B5F12BAF", "2F42B3B70369FC92", "65C178B284D197CC"},
      {"5269F149D41BA0152497574D7F153125", "65C178B284D197CC", "EB44E415DA319824"},
  };
  for (const Vector& v : vectors) checkVector<Rc5>(v);
}

TEST(Rc5, OnlyTheFirstSixteenKeyBytesCount) {
  // The second argument seeds the bytes, so every run uses the same key.
  const Bytes a = test::randomBytes(32, 1);
  Bytes b = a;
  // Changing only bytes 16 to 31 must not change the ciphertext.
  for (int i = 16; i < 32; ++i) b[i] ^= 0x5A;
  // A 9-byte key must act like the same bytes zero-padded to 16.
  const Bytes shortKey(a.begin(), a.begin() + 9);
  Bytes padded = shortKey;
  padded.resize(16, 0);
  const Bytes plain = fromHex("0001020304050607");
  auto encrypt = [&](const Bytes& key) {
    Rc5 c;
    c.SetKey(key.data(), static_cast<uint32_t>(key.size()));
    uint8_t out[8];
    c.EncryptBlock(plain.data(), out);
    return toHex(out, 8);
  };
  EXPECT_EQ(encrypt(a), encrypt(b));
  EXPECT_EQ(encrypt(shortKey), encrypt(padded));
}

TEST(Gost, RoundFunctionMatchesTheSBoxRows) {
  // A value with every nibble v reaches entry v of every row: the sixteen
  // such values cover the whole table.
  for (uint32_t v = 0; v < 16; ++v) {
    // For v = 3, x is 0x33333333, so each of the eight nibble positions looks up entry 3 of its
    // row.
    const uint32_t x = v * 0x11111111u;
    EXPECT_EQ(Gost::roundFunction(x), slowGostF(x)) << std::hex << x;
  }
  for (uint32_t x : {1u, 0x12345678u, 0x80000000u, 0x0F0F0F0Fu, 0xDEADBEEFu}) {
    EXPECT_EQ(Gost::roundFunction(x), slowGostF(x)) << std::hex << x;
  }
  // Zero: every row's entry for nibble 0, rotated by 11.
  EXPECT_EQ(Gost::roundFunction(0), std::rotl(0x4E5764D1u, 11));
}

// Known answers frozen from the cipher and the round-by-round reference,
// which agree on them; either one's S-box rows changing breaks them.
TEST(Gost, KnownAnswers) {
  // Both vectors use 32-byte keys, the full GOST key length.
  const Vector vectors[] = {
      {"00112233445566778899AABBCCDDEEFFFFEEDDCCBBAA99887766554433221100", "0123456789ABCDEF",
       "0BB4F5AD8D99F4B5"},
      {"0000000000000000000000000000000000000000000000000000000000000000", "0000000000000000",
       "4D33070B0ECA1A54"},
  };
  // The cipher and the independent reference must both produce the frozen answer, and the
  // reference must also decrypt it back.
  for (const Vector& v : vectors) {
    checkVector<Gost>(v);
    const Bytes key = fromHex(v.key);
    EXPECT_EQ(toHex(slowGostEncrypt(key, fromHex(v.plain))), v.cipher);
    EXPECT_EQ(toHex(test::slowGostDecrypt(key, fromHex(v.cipher))), v.plain);
  }
}

TEST(Gost, BlockMatchesRoundByRoundDefinitionAndRoundTrips) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    // The +100 gives the plaintext a different seed from the key.
    const Bytes key = test::randomBytes(32, seed), plain = test::randomBytes(8, seed + 100);
    Gost cipher;
    cipher.SetKey(key.data(), 32);
    uint8_t enc[8], dec[8];
    cipher.EncryptBlock(plain.data(), enc);
    EXPECT_EQ(toHex(enc, 8), toHex(slowGostEncrypt(key, plain)));
    cipher.DecryptBlock(enc, dec);
    EXPECT_EQ(toHex(dec, 8), toHex(plain));
  }
}

TEST(Gost, KeyWordOrderAndShortKeys) {
  const Bytes key = test::randomBytes(32, 7), plain = test::randomBytes(8, 8);
  Bytes exchanged = key;
  // Swaps the first and last 4-byte key words; a changed ciphertext shows each word's position in
  // the schedule matters.
  std::swap_ranges(exchanged.begin(), exchanged.begin() + 4, exchanged.begin() + 28);
  auto encrypt = [&](const Bytes& k) {
    Gost c;
    c.SetKey(k.data(), static_cast<uint32_t>(k.size()));
    uint8_t out[8];
    c.EncryptBlock(plain.data(), out);
    return toHex(out, 8);
  };
  EXPECT_NE(encrypt(key), encrypt(exchanged));
  // A 13-byte key must encrypt as the same bytes zero-padded to 32.
  const Bytes shortKey(key.begin(), key.begin() + 13);
  Bytes padded = shortKey;
  padded.resize(32, 0);
  EXPECT_EQ(encrypt(shortKey), encrypt(padded));
}

}  // namespace
}  // namespace kv
