// Every method against an independent implementation: the reference data
// flow over Crypto++ block ciphers (and a slow GOST), and, for the modes
// that follow the common definitions, Crypto++'s own mode objects.

#include <cryptopp/blowfish.h>
#include <cryptopp/idea.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc5.h>
#include <gtest/gtest.h>

#include "engine/cipher/cipher_id.h"
#include "support/hex.h"
#include "support/reference_modes.h"
#include "support/transform_harness.h"

namespace kv {
namespace {

using test::Bytes;
using test::toHex;

const uint32_t kMessageLengths[] = {0, 1, 7, 8, 9, 15, 16, 23, 64, 77};

// Every allowed key length of every cipher, several message lengths, both
// directions.
TEST(CryptoppOracle, EveryMethodEveryKeyLengthMatchesTheReference) {
  uint32_t seed = 1;
  for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
    const uint32_t maxKey = keyLengthOf(cipherOf(method));
    for (uint32_t keyLength = 1; keyLength <= maxKey; ++keyLength) {
      const uint32_t length = kMessageLengths[(keyLength + method) % std::size(kMessageLengths)];
      const Bytes key = test::randomBytes(keyLength, ++seed);
      const Bytes iv = test::randomBytes(8, ++seed);
      const Bytes plain = test::randomBytes(length, ++seed);
      SCOPED_TRACE(testing::Message()
                   << "method " << int(method) << " key " << keyLength << " length " << length);

      const Bytes encrypted = test::encryptWith(method, key, iv, plain);
      ASSERT_EQ(toHex(encrypted), toHex(test::referenceEncrypt(method, key, iv, plain)));

      Bytes decrypted = test::decryptWith(method, key, iv, encrypted);
      const Bytes expected = test::referenceDecrypt(method, key, iv, encrypted);
      decrypted.resize(expected.size());
      ASSERT_EQ(toHex(decrypted), toHex(expected));
    }
  }
}

TEST(CryptoppOracle, LongMessagesMatchTheReference) {
  for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
    const Bytes key = test::randomBytes(keyLengthOf(cipherOf(method)), method);
    const Bytes iv = test::randomBytes(8, 100 + method);
    const Bytes plain = test::randomBytes(8 * 2500 + 3, 200 + method);
    const Bytes encrypted = test::encryptWith(method, key, iv, plain);
    EXPECT_EQ(encrypted, test::referenceEncrypt(method, key, iv, plain)) << int(method);
    Bytes decrypted = test::decryptWith(method, key, iv, encrypted);
    decrypted.resize(plain.size());
    EXPECT_EQ(decrypted, plain) << int(method);
  }
}

// Crypto++'s own modes for the methods that use the common definitions.
template <class Mode>
Bytes cryptoppProcess(Mode&& mode, const Bytes& input) {
  Bytes out(input.size());
  mode.ProcessData(out.data(), input.data(), input.size());
  return out;
}

TEST(CryptoppOracle, CommonModesMatchCryptoppModes) {
  const Bytes key16 = test::randomBytes(16, 41), iv = test::randomBytes(8, 42);
  const Bytes key56 = test::randomBytes(56, 43);
  for (uint32_t length : {8u, 64u, 8000u, 13u, 8005u}) {
    SCOPED_TRACE(length);
    const Bytes plain = test::randomBytes(length, 44 + length);
    Bytes whole = plain;
    whole.resize((length + 7) / 8 * 8, 0);

    CryptoPP::Blowfish::Encryption bf(key56.data(), key56.size());
    CryptoPP::IDEA::Encryption idea(key16.data(), 16);
    CryptoPP::RC5::Encryption rc5(key16.data(), 16, 12);

    EXPECT_EQ(test::encryptWith(1, key56, iv, plain),
              cryptoppProcess(CryptoPP::ECB_Mode_ExternalCipher::Encryption(bf), whole));
    EXPECT_EQ(test::encryptWith(2, key56, iv, plain),
              cryptoppProcess(CryptoPP::CBC_Mode_ExternalCipher::Encryption(bf, iv.data()), whole));
    EXPECT_EQ(test::encryptWith(3, key56, iv, plain),
              cryptoppProcess(CryptoPP::OFB_Mode_ExternalCipher::Encryption(bf, iv.data()), plain));
    EXPECT_EQ(test::encryptWith(4, key56, iv, plain),
              cryptoppProcess(CryptoPP::CFB_Mode_ExternalCipher::Encryption(bf, iv.data()), plain));
    EXPECT_EQ(test::encryptWith(13, key16, iv, plain),
              cryptoppProcess(CryptoPP::ECB_Mode_ExternalCipher::Encryption(idea), whole));
    EXPECT_EQ(test::encryptWith(15, key16, iv, plain),
              cryptoppProcess(CryptoPP::OFB_Mode_ExternalCipher::Encryption(idea, iv.data()), plain));
    EXPECT_EQ(test::encryptWith(16, key16, iv, plain),
              cryptoppProcess(CryptoPP::CFB_Mode_ExternalCipher::Encryption(idea, iv.data()), plain));
    EXPECT_EQ(test::encryptWith(17, key16, iv, plain),
              cryptoppProcess(CryptoPP::ECB_Mode_ExternalCipher::Encryption(rc5), whole));
    EXPECT_EQ(test::encryptWith(19, key16, iv, plain),
              cryptoppProcess(CryptoPP::OFB_Mode_ExternalCipher::Encryption(rc5, iv.data()), plain));
    // RC5 CBC and CFB are the common modes started from the half-reversed IV.
    const Bytes rc5Iv = {iv[3], iv[2], iv[1], iv[0], iv[7], iv[6], iv[5], iv[4]};
    EXPECT_EQ(test::encryptWith(18, key16, iv, plain),
              cryptoppProcess(CryptoPP::CBC_Mode_ExternalCipher::Encryption(rc5, rc5Iv.data()), whole));
    EXPECT_EQ(test::encryptWith(20, key16, iv, plain),
              cryptoppProcess(CryptoPP::CFB_Mode_ExternalCipher::Encryption(rc5, rc5Iv.data()), plain));
    // IDEA CBC stores each chaining value with its halves swapped.
    Bytes ideaCbc = cryptoppProcess(CryptoPP::CBC_Mode_ExternalCipher::Encryption(idea, iv.data()), whole);
    for (size_t i = 0; i < ideaCbc.size(); i += 8) {
      std::swap_ranges(ideaCbc.begin() + static_cast<long>(i), ideaCbc.begin() + static_cast<long>(i + 4),
                       ideaCbc.begin() + static_cast<long>(i + 4));
    }
    EXPECT_EQ(test::encryptWith(14, key16, iv, plain), ideaCbc);
  }
}

}  // namespace
}  // namespace kv
