/*
 * Reference results for every cipher method, built from outside block ciphers on plain byte
 * strings. referenceCipher chooses a Crypto++ or slow GOST cipher and normalises the key to the
 * length that cipher takes. run picks the cipher and chaining mode from the method number. ECB and
 * CBC are handled in a block loop, and OFB, CFB and GOST's counter stream are handled by
 * streamBlock. The per-cipher half swaps and byte reversals give the byte orders the engine
 * produces.
 */
#include "support/reference_modes.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/idea.h>
#include <cryptopp/rc5.h>

#include <algorithm>

#include "support/slow_gost.h"

namespace kv::test {

namespace {

// Each of these takes exactly 8 bytes: swapHalves swaps the two 4-byte halves, reverseAll reverses
// all 8, and halfReverse reverses each half in place.
Bytes swapHalves(const Bytes& x) { return {x[4], x[5], x[6], x[7], x[0], x[1], x[2], x[3]}; }
Bytes reverseAll(const Bytes& x) { return {x[7], x[6], x[5], x[4], x[3], x[2], x[1], x[0]}; }
Bytes halfReverse(const Bytes& x) { return {x[3], x[2], x[1], x[0], x[7], x[6], x[5], x[4]}; }
Bytes xorBlocks(const Bytes& a, const Bytes& b) {
  Bytes r(8);
  for (int i = 0; i < 8; ++i) r[i] = a[i] ^ b[i];
  return r;
}

template <class Info>
class CryptoppCipher : public ReferenceCipher {
 public:
  // Separate encryption and decryption objects are keyed once here; a nonzero round count selects
  // SetKeyWithRounds, used for RC5's 12 rounds.
  CryptoppCipher(const Bytes& key, int rounds = 0) {
    if (rounds != 0) {
      enc_.SetKeyWithRounds(key.data(), key.size(), rounds);
      dec_.SetKeyWithRounds(key.data(), key.size(), rounds);
    } else {
      enc_.SetKey(key.data(), key.size());
      dec_.SetKey(key.data(), key.size());
    }
  }
  Bytes encrypt(const Bytes& block) const override {
    Bytes out(8);
    enc_.ProcessBlock(block.data(), out.data());
    return out;
  }
  Bytes decrypt(const Bytes& block) const override {
    Bytes out(8);
    dec_.ProcessBlock(block.data(), out.data());
    return out;
  }

 private:
  typename Info::Encryption enc_;
  typename Info::Decryption dec_;
};

class SlowGost : public ReferenceCipher {
 public:
  explicit SlowGost(const Bytes& key) : key_(key) {}
  Bytes encrypt(const Bytes& block) const override { return slowGostEncrypt(key_, block); }
  Bytes decrypt(const Bytes& block) const override { return slowGostDecrypt(key_, block); }

 private:
  Bytes key_;
};

// Shorter keys are padded with zeros and longer ones truncated, so the GOST key becomes 32 bytes.
Bytes resized(Bytes key, size_t size) {
  key.resize(size, 0);
  return key;
}

// Block i is bytes 8i to 8i+7; the caller pads data so that range exists.
Bytes blockAt(const Bytes& data, size_t i) {
  return Bytes(data.begin() + static_cast<long>(8 * i), data.begin() + static_cast<long>(8 * i + 8));
}

}  // namespace

std::unique_ptr<ReferenceCipher> referenceCipher(CipherId cipher, const Bytes& key) {
  switch (cipher) {
    case CipherId::Blowfish: {
      // Crypto++ wants at least 4 bytes; a cyclically repeated key is the
      // same Blowfish key.
      Bytes k(key.begin(), key.begin() + static_cast<long>(std::min<size_t>(key.size(), 56)));
      // Repeats the key until it is at least 4 bytes: "ab" becomes "abab" and "abc" becomes
      // "abcabc".
      const size_t unit = k.size();
      while (k.size() < 4) k.insert(k.end(), k.begin(), k.begin() + static_cast<long>(unit));
      return std::make_unique<CryptoppCipher<CryptoPP::Blowfish>>(k);
    }
    case CipherId::Cast128: {
      // Keys under 5 bytes are zero-padded to 5: still 12 rounds.
      Bytes k(key.begin(), key.begin() + static_cast<long>(std::min<size_t>(key.size(), 16)));
      if (k.size() < 5) k.resize(5, 0);
      return std::make_unique<CryptoppCipher<CryptoPP::CAST128>>(k);
    }
    case CipherId::Gost: return std::make_unique<SlowGost>(resized(key, 32));
    case CipherId::Idea: return std::make_unique<CryptoppCipher<CryptoPP::IDEA>>(resized(key, 16));
    case CipherId::Rc5: return std::make_unique<CryptoppCipher<CryptoPP::RC5>>(resized(key, 16), 12);
  }
  // Reached only for a CipherId not listed in the switch.
  return nullptr;
}

namespace {

struct Flow {
  const ReferenceCipher& cipher;
  CipherId id;
  ChainingMode mode;
  Bytes iv;
};

// The keystream block for OFB/CFB/counter block i, advancing the state.
Bytes streamBlock(const Flow& f, Bytes& state, uint32_t counter[2]) {
  if (f.id == CipherId::Gost && (f.mode == ChainingMode::Ofb || f.mode == ChainingMode::Cfb)) {
    // Addition with end-around carry: 0xFFFFFFFF + 0x01010101 overflows to 0x101010100, and adding
    // 1 and truncating gives 0x01010101.
    auto add = [](uint32_t v, uint32_t a) {
      uint64_t s = uint64_t{v} + a;
      return static_cast<uint32_t>(s > 0xFFFFFFFFu ? s + 1 : s);
    };
    counter[0] = add(counter[0], 0x01010101);
    counter[1] = add(counter[1], 0x01010104);
    Bytes c(8);
    for (int b = 0; b < 4; ++b) {
      // Each counter word goes into its half of the block most significant byte first.
      c[b] = static_cast<uint8_t>(counter[0] >> (24 - 8 * b));
      c[4 + b] = static_cast<uint8_t>(counter[1] >> (24 - 8 * b));
    }
    return halfReverse(f.cipher.encrypt(c));
  }
  const Bytes o = f.cipher.encrypt(state);
  if (f.mode == ChainingMode::Ofb) {
    // For CAST-128 the fed-back state is the output with its halves swapped, and the keystream is
    // the output fully reversed.
    state = f.id == CipherId::Cast128 ? swapHalves(o) : o;
    return f.id == CipherId::Cast128 ? reverseAll(o) : o;
  }
  return f.id == CipherId::Cast128 ? reverseAll(o) : o;  // CFB; state set by caller
}

Bytes run(uint8_t method, const Bytes& key, const Bytes& iv8, const Bytes& input, bool encrypting) {
  const CipherId id = cipherOf(method);
  const ChainingMode mode = modeOf(method);
  auto cipher = referenceCipher(id, key);
  Flow f{*cipher, id, mode, iv8};
  Bytes data = input;
  Bytes out;
  if (mode == ChainingMode::Ecb || mode == ChainingMode::Cbc) {
    // Encryption pads to whole blocks with zeros (13 bytes give 16); decryption uses whole blocks
    // only (13 give 8).
    size_t blocks = encrypting ? (data.size() + 7) / 8 : data.size() / 8;
    data.resize(std::max(data.size(), blocks * 8), 0);
    Bytes x = iv8;
    // RC5 uses the IV with each half reversed as its first chaining value.
    if (id == CipherId::Rc5) x = halfReverse(x);
    for (size_t i = 0; i < blocks; ++i) {
      const Bytes block = blockAt(data, i);
      Bytes result;
      if (mode == ChainingMode::Ecb) {
        result = encrypting ? cipher->encrypt(block) : cipher->decrypt(block);
      } else if (id == CipherId::Idea) {
        // Y_i = E(P_i ^ Y_{i-1}), stored swap(Y_i).
        if (encrypting) {
          const Bytes y = cipher->encrypt(xorBlocks(block, x));
          result = swapHalves(y);
          x = y;
        } else {
          const Bytes y = swapHalves(block);
          result = xorBlocks(cipher->decrypt(y), x);
          x = y;
        }
      } else {
        const Bytes c = encrypting ? cipher->encrypt(xorBlocks(block, x)) : block;
        result = encrypting ? c : xorBlocks(cipher->decrypt(block), x);
        // CAST-128 chains on the ciphertext with its halves swapped; the other ciphers chain on
        // the ciphertext as it is.
        x = id == CipherId::Cast128 ? swapHalves(c) : c;
      }
      out.insert(out.end(), result.begin(), result.end());
    }
    return out;
  }
  // Stream-like: pad, process whole blocks, cut back.
  const size_t length = data.size();
  // Pads to whole blocks and later cuts back: 13 bytes run as 2 blocks, and 13 come out.
  data.resize((length + 7) / 8 * 8, 0);
  Bytes state = iv8;
  if (id == CipherId::Rc5 && mode == ChainingMode::Cfb) state = halfReverse(state);
  uint32_t counter[2] = {};
  // GOST's two counter words start from the encrypted IV, read most significant byte first.
  if (id == CipherId::Gost) {
    const Bytes s = cipher->encrypt(iv8);
    for (int b = 0; b < 4; ++b) {
      counter[0] = counter[0] << 8 | s[b];
      counter[1] = counter[1] << 8 | s[4 + b];
    }
  }
  for (size_t i = 0; i < data.size() / 8; ++i) {
    const Bytes block = blockAt(data, i);
    const Bytes k = streamBlock(f, state, counter);
    const Bytes result = xorBlocks(block, k);
    // CFB feeds back the ciphertext, which is the result when encrypting and the input block when
    // decrypting; GOST skips this because its counter drives the stream.
    if (mode == ChainingMode::Cfb && id != CipherId::Gost) state = encrypting ? result : block;
    out.insert(out.end(), result.begin(), result.end());
  }
  out.resize(length);
  return out;
}

}  // namespace

Bytes referenceEncrypt(uint8_t method, const Bytes& key, const Bytes& iv, const Bytes& plain) {
  // The IV is cut or zero-padded to 8 bytes before use.
  return run(method, key, resized(iv, 8), plain, true);
}

Bytes referenceDecrypt(uint8_t method, const Bytes& key, const Bytes& iv, const Bytes& cipher) {
  return run(method, key, resized(iv, 8), cipher, false);
}

}  // namespace kv::test
