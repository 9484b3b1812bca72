// The twenty methods' transforms: a generic mode layer over the five
// ciphers, with the per-cipher variants as small byte-rearranging policies.
// Every cipher object lives on the transform's own stack frame, so two
// transforms may run at once on two threads.

#include <cstring>

#include "engine/cipher/block_bytes.h"
#include "engine/cipher/blowfish.h"
#include "engine/cipher/cast128.h"
#include "engine/cipher/cipher_id.h"
#include "engine/cipher/gost.h"
#include "engine/cipher/idea.h"
#include "engine/cipher/rc5.h"
#include "engine/job/file_task.h"
#include "engine/job/key_material.h"
#include "engine/job/mode_transform.h"
#include "engine/job/progress_rule.h"
#include "platform/byte_buffer.h"

namespace kv {

namespace {

using block::Words;

// Byte rearrangements applied to feedback values.
struct Same {
  static Words apply(Words x) { return x; }
};
struct SwapHalves {
  static Words apply(Words x) { return block::swapHalves(x); }
};
struct ReverseBytes {
  static Words apply(Words x) { return block::reverseBytes(x); }
};
struct HalfReverse {
  static Words apply(Words x) { return block::halfReverse(x); }
};

// Lengths of up to 0xFFFFFFF8 pad without overflow; callers refuse larger
// inputs before a transform is reached.
uint32_t paddedLength(uint32_t length) { return (length + 7u) & ~7u; }

template <class Cipher>
void keyCipher(Cipher& cipher, const FileTask& task, bool decrypting) {
  const ByteBuffer& key = task.keyMaterial->key;
  cipher.SetKey(key.data(), key.length());
  if constexpr (requires { cipher.prepareDecryption(); }) {
    if (decrypting) cipher.prepareDecryption();
  }
}

// The first 8 bytes of the IV in the cipher's reading order; a shorter IV
// reads as zero-padded.
template <class Cipher>
Words initialVector(const FileTask& task) {
  const ByteBuffer& iv = task.keyMaterial->iv;
  uint8_t bytes[8] = {};
  if (iv.length() != 0) std::memcpy(bytes, iv.data(), iv.length() < 8 ? iv.length() : 8);
  return Cipher::load(bytes);
}

// Grows `in` to the padded length with the pad bytes zero, and makes room
// for the padded output.
uint32_t padBuffers(ByteBuffer& in, ByteBuffer& out, uint32_t length) {
  const uint32_t padded = paddedLength(length);
  in.growTo(padded, true);
  if (padded != length) std::memset(in.data() + length, 0, padded - length);
  out.growTo(padded, false);
  return padded;
}

template <class Cipher, uint32_t Interval>
int ecbEncrypt(ByteBuffer& in, FileTask& task, ByteBuffer& out, uint32_t length) {
  Cipher cipher;
  keyCipher(cipher, task, false);
  const uint32_t n = padBuffers(in, out, length) / 8;
  const uint8_t* src = in.data();
  uint8_t* dst = out.data();
  return runBlocks(task, n, Interval, [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i)
      Cipher::store(dst + 8 * i, cipher.encrypt(Cipher::load(src + 8 * i)));
  });
}

template <class Cipher, uint32_t Interval>
int ecbDecrypt(ByteBuffer& in, FileTask& task, ByteBuffer& out, uint32_t length) {
  Cipher cipher;
  keyCipher(cipher, task, true);
  const uint32_t n = length / 8;
  out.growTo(8 * n, false);
  const uint8_t* src = in.data();
  uint8_t* dst = out.data();
  return runBlocks(task, n, Interval, [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i)
      Cipher::store(dst + 8 * i, cipher.decrypt(Cipher::load(src + 8 * i)));
  });
}

// CBC: X = IvIn(IV); Y_i = E(P_i ^ X); stored block Store(Y_i); X = Chain(Y_i).
template <class Cipher, uint32_t Interval, class IvIn, class Store, class Chain>
int cbcEncrypt(ByteBuffer& in, FileTask& task, ByteBuffer& out, uint32_t length) {
  Cipher cipher;
  keyCipher(cipher, task, false);
  const uint32_t n = padBuffers(in, out, length) / 8;
  const uint8_t* src = in.data();
  uint8_t* dst = out.data();
  Words x = IvIn::apply(initialVector<Cipher>(task));
  return runBlocks(task, n, Interval, [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
      const Words y = cipher.encrypt(Cipher::load(src + 8 * i) ^ x);
      Cipher::store(dst + 8 * i, Store::apply(y));
      x = Chain::apply(y);
    }
  });
}

// Inverse of cbcEncrypt; Store is its own inverse (identity or swap).
template <class Cipher, uint32_t Interval, class IvIn, class Store, class Chain>
int cbcDecrypt(ByteBuffer& in, FileTask& task, ByteBuffer& out, uint32_t length) {
  Cipher cipher;
  keyCipher(cipher, task, true);
  const uint32_t n = length / 8;
  out.growTo(8 * n, false);
  const uint8_t* src = in.data();
  uint8_t* dst = out.data();
  Words x = IvIn::apply(initialVector<Cipher>(task));
  return runBlocks(task, n, Interval, [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
      const Words y = Store::apply(Cipher::load(src + 8 * i));
      Cipher::store(dst + 8 * i, cipher.decrypt(y) ^ x);
      x = Chain::apply(y);
    }
  });
}

// Stream-like modes: process the padded blocks, then cut `out` back.
int finishStream(int result, ByteBuffer& out, uint32_t length) {
  out.shrinkTo(length);
  return result;
}

// CFB: S = IvIn(IV); K_i = Key(E(S)); C_i = P_i ^ K_i; S = C_i.
template <class Cipher, uint32_t Interval, class IvIn, class Key>
int cfbEncrypt(ByteBuffer& in, FileTask& task, ByteBuffer& out, uint32_t length) {
  Cipher cipher;
  keyCipher(cipher, task, false);
  const uint32_t n = padBuffers(in, out, length) / 8;
  const uint8_t* src = in.data();
  uint8_t* dst = out.data();
  Words s = IvIn::apply(initialVector<Cipher>(task));
  const int result = runBlocks(task, n, Interval, [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
      s = Cipher::load(src + 8 * i) ^ Key::apply(cipher.encrypt(s));
      Cipher::store(dst + 8 * i, s);
    }
  });
  return finishStream(result, out, length);
}

template <class Cipher, uint32_t Interval, class IvIn, class Key>
int cfbDecrypt(ByteBuffer& in, FileTask& task, ByteBuffer& out, uint32_t length) {
  Cipher cipher;
  keyCipher(cipher, task, false);
  const uint32_t n = padBuffers(in, out, length) / 8;
  const uint8_t* src = in.data();
  uint8_t* dst = out.data();
  Words s = IvIn::apply(initialVector<Cipher>(task));
  const int result = runBlocks(task, n, Interval, [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
      const Words c = Cipher::load(src + 8 * i);
      Cipher::store(dst + 8 * i, c ^ Key::apply(cipher.encrypt(s)));
      s = c;
    }
  });
  return finishStream(result, out, length);
}

// OFB: S = IV; O_i = E(S); K_i = Key(O_i); C_i = P_i ^ K_i; S = Next(O_i).
// One transform serves both directions.
template <class Cipher, uint32_t Interval, class Key, class Next>
int ofb(ByteBuffer& in, FileTask& task, ByteBuffer& out, uint32_t length) {
  Cipher cipher;
  keyCipher(cipher, task, false);
  const uint32_t n = padBuffers(in, out, length) / 8;
  const uint8_t* src = in.data();
  uint8_t* dst = out.data();
  Words s = initialVector<Cipher>(task);
  const int result = runBlocks(task, n, Interval, [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
      const Words o = cipher.encrypt(s);
      Cipher::store(dst + 8 * i, Cipher::load(src + 8 * i) ^ Key::apply(o));
      s = Next::apply(o);
    }
  });
  return finishStream(result, out, length);
}

// Adds with end-around carry: a wrap past 2^32 - 1 adds one more.
uint32_t addEndAround(uint32_t value, uint32_t addend) {
  const uint32_t sum = value + addend;
  return sum < value ? sum + 1 : sum;
}

constexpr uint32_t kBlowfishInterval = 1000;
constexpr uint32_t kCastEncryptInterval = 100;
constexpr uint32_t kCastDecryptInterval = 1000;
constexpr uint32_t kGostInterval = 100;
constexpr uint32_t kIdeaInterval = 100;
constexpr uint32_t kRc5Interval = 1000;

struct MethodTransforms {
  ModeTransform encrypt;
  ModeTransform decrypt;
};

constexpr MethodTransforms kMethods[kLastMethod] = {
    // Blowfish
    {ecbEncrypt<Blowfish, kBlowfishInterval>, ecbDecrypt<Blowfish, kBlowfishInterval>},
    {cbcEncrypt<Blowfish, kBlowfishInterval, Same, Same, Same>,
     cbcDecrypt<Blowfish, kBlowfishInterval, Same, Same, Same>},
    {ofb<Blowfish, kBlowfishInterval, Same, Same>, ofb<Blowfish, kBlowfishInterval, Same, Same>},
    {cfbEncrypt<Blowfish, kBlowfishInterval, Same, Same>,
     cfbDecrypt<Blowfish, kBlowfishInterval, Same, Same>},
    // CAST-128: CBC chains on the halves-swapped ciphertext; CFB and OFB
    // use the reversed cipher output as keystream; OFB feeds back swapped.
    {ecbEncrypt<Cast128, kCastEncryptInterval>, ecbDecrypt<Cast128, kCastDecryptInterval>},
    {cbcEncrypt<Cast128, kCastEncryptInterval, Same, Same, SwapHalves>,
     cbcDecrypt<Cast128, kCastDecryptInterval, Same, Same, SwapHalves>},
    {ofb<Cast128, kCastEncryptInterval, ReverseBytes, SwapHalves>,
     ofb<Cast128, kCastEncryptInterval, ReverseBytes, SwapHalves>},
    {cfbEncrypt<Cast128, kCastEncryptInterval, Same, ReverseBytes>,
     cfbDecrypt<Cast128, kCastDecryptInterval, Same, ReverseBytes>},
    // GOST: OFB and CFB are both the counter transform.
    {ecbEncrypt<Gost, kGostInterval>, ecbDecrypt<Gost, kGostInterval>},
    {cbcEncrypt<Gost, kGostInterval, Same, Same, Same>, cbcDecrypt<Gost, kGostInterval, Same, Same, Same>},
    {GostCounterTransform, GostCounterTransform},
    {GostCounterTransform, GostCounterTransform},
    // IDEA: CBC stores the halves-swapped chaining value.
    {ecbEncrypt<Idea, kIdeaInterval>, ecbDecrypt<Idea, kIdeaInterval>},
    {cbcEncrypt<Idea, kIdeaInterval, Same, SwapHalves, Same>,
     cbcDecrypt<Idea, kIdeaInterval, Same, SwapHalves, Same>},
    {ofb<Idea, kIdeaInterval, Same, Same>, ofb<Idea, kIdeaInterval, Same, Same>},
    {cfbEncrypt<Idea, kIdeaInterval, Same, Same>, cfbDecrypt<Idea, kIdeaInterval, Same, Same>},
    // RC5: CBC and CFB read the IV's halves most-significant byte first.
    {ecbEncrypt<Rc5, kRc5Interval>, ecbDecrypt<Rc5, kRc5Interval>},
    {cbcEncrypt<Rc5, kRc5Interval, HalfReverse, Same, Same>,
     cbcDecrypt<Rc5, kRc5Interval, HalfReverse, Same, Same>},
    {ofb<Rc5, kRc5Interval, Same, Same>, ofb<Rc5, kRc5Interval, Same, Same>},
    {cfbEncrypt<Rc5, kRc5Interval, HalfReverse, Same>, cfbDecrypt<Rc5, kRc5Interval, HalfReverse, Same>},
};

}  // namespace

int GostCounterTransform(ByteBuffer& in, FileTask& task, ByteBuffer& out, uint32_t length) {
  Gost cipher;
  keyCipher(cipher, task, false);
  const uint32_t n = padBuffers(in, out, length) / 8;
  const uint8_t* src = in.data();
  uint8_t* dst = out.data();
  // S = E(IV); s1 and s2 are its big-endian halves.
  const Words iv = initialVector<Gost>(task);
  uint32_t s1 = iv.first, s2 = iv.second;
  cipher.encryptWords(s1, s2);
  const int result = runBlocks(task, n, kGostInterval, [&](uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
      s1 = addEndAround(s1, 0x01010101);
      s2 = addEndAround(s2, 0x01010104);
      uint32_t g1 = s1, g2 = s2;
      cipher.encryptWords(g1, g2);
      // The keystream block is G with each half's bytes reversed.
      const Words keystream = block::halfReverse(Words{g1, g2});
      Gost::store(dst + 8 * i, Gost::load(src + 8 * i) ^ keystream);
    }
  });
  return finishStream(result, out, length);
}

ModeTransform encryptTransformOf(uint8_t method) {
  return isValidMethod(method) ? kMethods[method - 1].encrypt : nullptr;
}

ModeTransform decryptTransformOf(uint8_t method) {
  return isValidMethod(method) ? kMethods[method - 1].decrypt : nullptr;
}

}  // namespace kv
