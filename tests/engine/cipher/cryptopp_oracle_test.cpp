// Every method against an independent implementation: the reference data
// flow over Crypto++ block ciphers (and a slow GOST), and, for the modes
// that follow the common definitions, Crypto++'s own mode objects.

#include <cryptopp/blowfish.h>
#include <cryptopp/idea.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc5.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/cipher/cipher_id.h"
#include "support/hex.h"
#include "support/reference_modes.h"
#include "support/transform_harness.h"

namespace kv {
namespace {

using test::Bytes;
using test::toHex;

// The lengths cover empty, shorter than a block, exactly one block, one past a block, and several
// blocks with and without a tail, so both padded and unpadded endings get checked.
const uint32_t kMessageLengths[] = {0, 1, 7, 8, 9, 15, 16, 23, 64, 77};

// Every allowed key length of every cipher, several message lengths, both
// directions.
TEST(CryptoppOracle, EveryMethodEveryKeyLengthMatchesTheReference) {
  // The seed is incremented before each key, IV and message, so every buffer in the test gets its
  // own seed, starting at 2.
  uint32_t seed = 1;
  for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
    const uint32_t maxKey = keyLengthOf(cipherOf(method));
    for (uint32_t keyLength = 1; keyLength <= maxKey; ++keyLength) {
      // The length rotates with key length and method. For example, method 3 with key length 5
      // gives index (5 + 3) % 10 = 8, a 64-byte message.
      const uint32_t length = kMessageLengths[(keyLength + method) % std::size(kMessageLengths)];
      const Bytes key = test::randomBytes(keyLength, ++seed);
      const Bytes iv = test::randomBytes(8, ++seed);
      const Bytes plain = test::randomBytes(length, ++seed);
      SCOPED_TRACE(testing::Message()
                   << "method " << int(method) << " key " << keyLength << " length " << length);

      const Bytes encrypted = test::encryptWith(method, key, iv, plain);
      ASSERT_EQ(toHex(encrypted), toHex(test::referenceEncrypt(method, key, iv, plain)));

      // Decryption is checked against the reference's decryption of the same ciphertext, not
      // against the plaintext, so modes whose ciphertext is padded are compared like for like.
      Bytes decrypted = test::decryptWith(method, key, iv, encrypted);
      const Bytes expected = test::referenceDecrypt(method, key, iv, encrypted);
      // Only as many bytes as the reference produced are compared; any extra bytes the engine
      // returns past that length are cut off first.
      decrypted.resize(expected.size());
      ASSERT_EQ(toHex(decrypted), toHex(expected));
    }
  }
}

TEST(CryptoppOracle, LongMessagesMatchTheReference) {
  for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
    const Bytes key = test::randomBytes(keyLengthOf(cipherOf(method)), method);
    const Bytes iv = test::randomBytes(8, 100 + method);
    // Long enough to be cut into pieces and spread over the cores.
    const Bytes plain = test::randomBytes(8 * 140001 + 3, 200 + method);
    // These messages are far longer than in the previous test, so the same comparison now runs
    // over the engine's handling of big inputs.
    const Bytes encrypted = test::encryptWith(method, key, iv, plain);
    EXPECT_EQ(encrypted, test::referenceEncrypt(method, key, iv, plain)) << int(method);
    Bytes decrypted = test::decryptWith(method, key, iv, encrypted);
    // Trimmed to the plaintext length because block modes return the message zero-padded to a
    // whole number of blocks.
    decrypted.resize(plain.size());
    EXPECT_EQ(decrypted, plain) << int(method);
  }
}

// Crypto++'s own modes for the methods that use the common definitions.
enum class OracleCipher { Blowfish, Idea, Rc5 };
enum class OracleMode { Ecb, Cbc, Ofb, Cfb };

struct CommonModeCase {
  const char* name;
  uint8_t method;
  OracleCipher cipher;
  OracleMode mode;
  // RC5 CBC and CFB start from the IV with each half's bytes reversed.
  bool halfReversedIv = false;
  // IDEA CBC stores each chaining value with its halves swapped.
  bool swappedHalves = false;
};

// Blowfish is methods 1 to 4, IDEA 13 to 16 and RC5 17 to 20, each in the order ECB, CBC, OFB,
// CFB. Each case pairs a method number with the Crypto++ cipher and mode expected to reproduce it.
const CommonModeCase kCommonModeCases[] = {
    {"Blowfish ECB", 1, OracleCipher::Blowfish, OracleMode::Ecb},
    {"Blowfish CBC", 2, OracleCipher::Blowfish, OracleMode::Cbc},
    {"Blowfish OFB", 3, OracleCipher::Blowfish, OracleMode::Ofb},
    {"Blowfish CFB", 4, OracleCipher::Blowfish, OracleMode::Cfb},
    {"IDEA ECB", 13, OracleCipher::Idea, OracleMode::Ecb},
    {"IDEA CBC, halves swapped", 14, OracleCipher::Idea, OracleMode::Cbc, false, true},
    {"IDEA OFB", 15, OracleCipher::Idea, OracleMode::Ofb},
    {"IDEA CFB", 16, OracleCipher::Idea, OracleMode::Cfb},
    {"RC5 ECB", 17, OracleCipher::Rc5, OracleMode::Ecb},
    {"RC5 CBC, half-reversed IV", 18, OracleCipher::Rc5, OracleMode::Cbc, true},
    {"RC5 OFB", 19, OracleCipher::Rc5, OracleMode::Ofb},
    {"RC5 CFB, half-reversed IV", 20, OracleCipher::Rc5, OracleMode::Cfb, true},
};

// The mode is taken by forwarding reference so the temporary mode objects built inside the switch
// below can be passed straight in. The output is as long as the input.
template <class Mode>
Bytes cryptoppProcess(Mode&& mode, const Bytes& input) {
  Bytes out(input.size());
  mode.ProcessData(out.data(), input.data(), input.size());
  return out;
}

// What Crypto++ makes of `plain` for one case. ECB and CBC see the message
// zero-padded to whole blocks, as the engine pads it.
Bytes cryptoppEncrypt(const CommonModeCase& c, const Bytes& key, const Bytes& iv, const Bytes& plain) {
  std::unique_ptr<CryptoPP::BlockCipher> cipher;
  switch (c.cipher) {
    case OracleCipher::Blowfish:
      cipher = std::make_unique<CryptoPP::Blowfish::Encryption>(key.data(), key.size());
      break;
    case OracleCipher::Idea:
      cipher = std::make_unique<CryptoPP::IDEA::Encryption>(key.data(), key.size());
      break;
    case OracleCipher::Rc5:
      // RC5 is built with 12 rounds given explicitly.
      cipher = std::make_unique<CryptoPP::RC5::Encryption>(key.data(), key.size(), 12);
      break;
  }
  // For example, IV bytes in the order 0 1 2 3 4 5 6 7 become 3 2 1 0 7 6 5 4.
  const Bytes start = c.halfReversedIv ? Bytes{iv[3], iv[2], iv[1], iv[0], iv[7], iv[6], iv[5], iv[4]} : iv;
  Bytes whole = plain;
  // Rounds up to a multiple of 8. For example, 13 bytes become 16 with three zeros appended, 8
  // stays 8 and 0 stays 0.
  whole.resize((plain.size() + 7) / 8 * 8, 0);
  Bytes out;
  switch (c.mode) {
    case OracleMode::Ecb:
      out = cryptoppProcess(CryptoPP::ECB_Mode_ExternalCipher::Encryption(*cipher), whole);
      break;
    case OracleMode::Cbc:
      out = cryptoppProcess(CryptoPP::CBC_Mode_ExternalCipher::Encryption(*cipher, start.data()), whole);
      break;
    case OracleMode::Ofb:
      // OFB and CFB get the unpadded message, so their output is exactly as long as the plaintext.
      out = cryptoppProcess(CryptoPP::OFB_Mode_ExternalCipher::Encryption(*cipher, start.data()), plain);
      break;
    case OracleMode::Cfb:
      out = cryptoppProcess(CryptoPP::CFB_Mode_ExternalCipher::Encryption(*cipher, start.data()), plain);
      break;
  }
  // The first four bytes of every 8-byte block are exchanged with the last four. Only the IDEA CBC
  // case sets this flag, and its output is whole blocks, so i + 4 never runs past the end.
  if (c.swappedHalves) {
    for (size_t i = 0; i < out.size(); i += 8) {
      std::swap_ranges(out.begin() + static_cast<long>(i), out.begin() + static_cast<long>(i + 4),
                       out.begin() + static_cast<long>(i + 4));
    }
  }
  return out;
}

TEST(CryptoppOracle, CommonModesMatchCryptoppModes) {
  // One IV serves every case. Blowfish gets a 56-byte key and IDEA and RC5 a 16-byte key.
  const Bytes key16 = test::randomBytes(16, 41), iv = test::randomBytes(8, 42);
  const Bytes key56 = test::randomBytes(56, 43);
  // 8, 64 and 8000 are whole blocks. 13 and 8005 leave a partial last block, which ECB and CBC
  // must pad and OFB and CFB must cut short.
  for (uint32_t length : {8u, 64u, 8000u, 13u, 8005u}) {
    const Bytes plain = test::randomBytes(length, 44 + length);
    for (const CommonModeCase& c : kCommonModeCases) {
      SCOPED_TRACE(testing::Message()
                   << "method " << int(c.method) << " (" << c.name << "), length " << length);
      const Bytes& key = c.cipher == OracleCipher::Blowfish ? key56 : key16;
      EXPECT_EQ(test::encryptWith(c.method, key, iv, plain), cryptoppEncrypt(c, key, iv, plain));
    }
  }
}

}  // namespace
}  // namespace kv
