// The twenty methods' transforms: a generic mode layer over the five
// ciphers, with the per-cipher variants as small byte-rearranging policies.
// Every transform is a stream object that carries its chaining value from
// one piece of the body to the next; the one-call transforms run a stream
// over the whole buffer. The modes whose blocks are independent (ECB, CBC
// and CFB decryption, GOST's counter mode) hand batches of blocks to the
// cipher's many-block kernels and split large pieces over the cores; the
// others follow their chain one block at a time. Each stream owns its
// cipher object, so two transforms may run at once on two threads.

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "engine/cipher/block_bytes.h"
#include "engine/cipher/blowfish.h"
#include "engine/cipher/cast128.h"
#include "engine/cipher/cipher_id.h"
#include "engine/cipher/gost.h"
#include "engine/cipher/idea.h"
#include "engine/cipher/rc5.h"
#include "engine/modes/block_pool.h"
#include "engine/modes/mode_key.h"
#include "engine/modes/mode_stream.h"
#include "engine/modes/mode_transform.h"
#include "engine/modes/progress_rule.h"
#include "engine/modes/progress_sink.h"
#include "platform/byte_buffer.h"
#include "platform/secure_zero.h"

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

// Blocks handed to a kernel at once (2 KiB of words on the stack).
constexpr uint32_t kBatch = 256;
// Blocks of one parallel piece: progress is replayed after each, so a
// Cancel is seen within half a megabyte.
constexpr uint32_t kPiece = 1u << 16;
// No core gets fewer blocks than this: below it the hand-over costs more
// than the work.
constexpr uint32_t kMinPart = 4096;

template <class Cipher>
void keyCipher(Cipher& cipher, const ModeKey& key, bool decrypting) {
  cipher.SetKey(key.key.data(), static_cast<uint32_t>(key.key.size()));
  if constexpr (requires { cipher.prepareDecryption(); }) {
    if (decrypting) cipher.prepareDecryption();
  }
}

// The first 8 bytes of the IV in the cipher's reading order; a shorter IV
// reads as zero-padded.
template <class Cipher>
Words initialVector(const ModeKey& key) {
  const std::span<const uint8_t> iv = key.iv;
  uint8_t bytes[8] = {};
  if (!iv.empty()) std::memcpy(bytes, iv.data(), std::min<size_t>(iv.size(), 8));
  return Cipher::load(bytes);
}

template <class Cipher>
void encryptMany(const Cipher& cipher, Words* w, uint32_t n) {
  cipher.encryptMany(w, w, n);
}
template <class Cipher>
void decryptMany(const Cipher& cipher, Words* w, uint32_t n) {
  cipher.decryptMany(w, w, n);
}

// The keyed cipher and the progress points every stream has.
template <class Cipher, uint32_t Interval>
class Stream : public ModeStream {
 public:
  void startProgressAt(int32_t percent) override { progress_.startAt(percent); }

 protected:
  Stream(const ModeKey& key, ProgressSink& progress, uint32_t blocks, bool decrypting)
      : progress_(progress, blocks, Interval) {
    keyCipher(cipher_, key, decrypting);
  }

  // Independent blocks: each piece is processed whole (over the cores),
  // then its progress points are made in order.
  template <class Piece>
  int inPieces(uint32_t count, Piece&& piece) {
    for (uint32_t done = 0; done < count;) {
      const uint32_t size = std::min(kPiece, count - done);
      piece(done, size);
      if (progress_.replay(size) != 0) return 1;
      done += size;
    }
    return 0;
  }

  Cipher cipher_;
  BlockProgress progress_;
};

template <class Cipher, uint32_t Interval, bool Encrypting>
class EcbStream final : public Stream<Cipher, Interval> {
 public:
  EcbStream(const ModeKey& key, ProgressSink& progress, uint32_t blocks)
      : Stream<Cipher, Interval>(key, progress, blocks, !Encrypting) {}

  int process(const uint8_t* in, uint8_t* out, uint32_t count) override {
    return this->inPieces(count, [&](uint32_t first, uint32_t size) {
      parallelParts(size, kMinPart, [&](uint32_t a, uint32_t b) {
        range(in + 8 * (first + a), out + 8 * (first + a), b - a);
      });
    });
  }

 private:
  void range(const uint8_t* in, uint8_t* out, uint32_t n) const {
    Words w[kBatch];
    for (uint32_t i = 0; i < n; i += kBatch) {
      const uint32_t k = std::min(kBatch, n - i);
      for (uint32_t j = 0; j < k; ++j) w[j] = Cipher::load(in + 8 * (i + j));
      if constexpr (Encrypting) {
        encryptMany(this->cipher_, w, k);
      } else {
        decryptMany(this->cipher_, w, k);
      }
      for (uint32_t j = 0; j < k; ++j) Cipher::store(out + 8 * (i + j), w[j]);
    }
    secureZeroObject(w);
  }
};

// CBC: X = IvIn(IV); Y_i = E(P_i ^ X); stored block Store(Y_i); X = Chain(Y_i).
template <class Cipher, uint32_t Interval, class IvIn, class Store, class Chain>
class CbcEncryptStream final : public Stream<Cipher, Interval> {
 public:
  CbcEncryptStream(const ModeKey& key, ProgressSink& progress, uint32_t blocks)
      : Stream<Cipher, Interval>(key, progress, blocks, false), x_(IvIn::apply(initialVector<Cipher>(key))) {}

  int process(const uint8_t* in, uint8_t* out, uint32_t count) override {
    return this->progress_.serial(count, [&](uint32_t first, uint32_t last) {
      Words x = x_;
      for (uint32_t i = first; i < last; ++i) {
        const Words y = this->cipher_.encrypt(Cipher::load(in + 8 * i) ^ x);
        Cipher::store(out + 8 * i, Store::apply(y));
        x = Chain::apply(y);
      }
      x_ = x;
    });
  }

 private:
  Words x_;
};

// Inverse of CbcEncryptStream (Store is its own inverse): P_i = D(Y_i) ^ X
// with Y_i = Store(C_i), then X = Chain(Y_i). Every block's X comes from
// the ciphertext before it, so the blocks are independent.
template <class Cipher, uint32_t Interval, class IvIn, class Store, class Chain>
class CbcDecryptStream final : public Stream<Cipher, Interval> {
 public:
  CbcDecryptStream(const ModeKey& key, ProgressSink& progress, uint32_t blocks)
      : Stream<Cipher, Interval>(key, progress, blocks, true), x_(IvIn::apply(initialVector<Cipher>(key))) {}

  int process(const uint8_t* in, uint8_t* out, uint32_t count) override {
    return this->inPieces(count, [&](uint32_t first, uint32_t size) {
      const uint8_t* src = in + 8 * first;
      uint8_t* dst = out + 8 * first;
      parallelParts(size, kMinPart, [&](uint32_t a, uint32_t b) {
        range(src + 8 * a, dst + 8 * a, b - a, a == 0 ? x_ : chainOf(src + 8 * (a - 1)));
      });
      x_ = chainOf(src + 8 * (size - 1));
    });
  }

 private:
  static Words chainOf(const uint8_t* block) { return Chain::apply(Store::apply(Cipher::load(block))); }

  void range(const uint8_t* in, uint8_t* out, uint32_t n, Words x) const {
    Words w[kBatch];
    for (uint32_t i = 0; i < n; i += kBatch) {
      const uint32_t k = std::min(kBatch, n - i);
      for (uint32_t j = 0; j < k; ++j) w[j] = Store::apply(Cipher::load(in + 8 * (i + j)));
      decryptMany(this->cipher_, w, k);
      for (uint32_t j = 0; j < k; ++j) {
        Cipher::store(out + 8 * (i + j), w[j] ^ x);
        x = chainOf(in + 8 * (i + j));
      }
    }
    secureZeroObject(w);
  }

  Words x_;
};

// CFB: S = IvIn(IV); K_i = Key(E(S)); C_i = P_i ^ K_i; S = C_i.
template <class Cipher, uint32_t Interval, class IvIn, class Key>
class CfbEncryptStream final : public Stream<Cipher, Interval> {
 public:
  CfbEncryptStream(const ModeKey& key, ProgressSink& progress, uint32_t blocks)
      : Stream<Cipher, Interval>(key, progress, blocks, false), s_(IvIn::apply(initialVector<Cipher>(key))) {}

  int process(const uint8_t* in, uint8_t* out, uint32_t count) override {
    return this->progress_.serial(count, [&](uint32_t first, uint32_t last) {
      Words s = s_;
      for (uint32_t i = first; i < last; ++i) {
        s = Cipher::load(in + 8 * i) ^ Key::apply(this->cipher_.encrypt(s));
        Cipher::store(out + 8 * i, s);
      }
      s_ = s;
    });
  }

 private:
  Words s_;
};

// CFB decryption: every keystream block is the encryption of the
// ciphertext block before it, so the blocks are independent.
template <class Cipher, uint32_t Interval, class IvIn, class Key>
class CfbDecryptStream final : public Stream<Cipher, Interval> {
 public:
  CfbDecryptStream(const ModeKey& key, ProgressSink& progress, uint32_t blocks)
      : Stream<Cipher, Interval>(key, progress, blocks, false), s_(IvIn::apply(initialVector<Cipher>(key))) {}

  int process(const uint8_t* in, uint8_t* out, uint32_t count) override {
    return this->inPieces(count, [&](uint32_t first, uint32_t size) {
      const uint8_t* src = in + 8 * first;
      uint8_t* dst = out + 8 * first;
      parallelParts(size, kMinPart, [&](uint32_t a, uint32_t b) {
        range(src + 8 * a, dst + 8 * a, b - a, a == 0 ? s_ : Cipher::load(src + 8 * (a - 1)));
      });
      s_ = Cipher::load(src + 8 * (size - 1));
    });
  }

 private:
  void range(const uint8_t* in, uint8_t* out, uint32_t n, Words s) const {
    Words w[kBatch];
    for (uint32_t i = 0; i < n; i += kBatch) {
      const uint32_t k = std::min(kBatch, n - i);
      w[0] = s;
      for (uint32_t j = 1; j < k; ++j) w[j] = Cipher::load(in + 8 * (i + j - 1));
      s = Cipher::load(in + 8 * (i + k - 1));
      encryptMany(this->cipher_, w, k);
      for (uint32_t j = 0; j < k; ++j) {
        Cipher::store(out + 8 * (i + j), Cipher::load(in + 8 * (i + j)) ^ Key::apply(w[j]));
      }
    }
    secureZeroObject(w);
  }

  Words s_;
};

// OFB: S = IV; O_i = E(S); K_i = Key(O_i); C_i = P_i ^ K_i; S = Next(O_i).
// One stream serves both directions.
template <class Cipher, uint32_t Interval, class Key, class Next>
class OfbStream final : public Stream<Cipher, Interval> {
 public:
  OfbStream(const ModeKey& key, ProgressSink& progress, uint32_t blocks)
      : Stream<Cipher, Interval>(key, progress, blocks, false), s_(initialVector<Cipher>(key)) {}

  int process(const uint8_t* in, uint8_t* out, uint32_t count) override {
    return this->progress_.serial(count, [&](uint32_t first, uint32_t last) {
      Words s = s_;
      for (uint32_t i = first; i < last; ++i) {
        const Words o = this->cipher_.encrypt(s);
        Cipher::store(out + 8 * i, Cipher::load(in + 8 * i) ^ Key::apply(o));
        s = Next::apply(o);
      }
      s_ = s;
    });
  }

 private:
  Words s_;
};

constexpr uint32_t kGostInterval = 100;

// GOST's OFB and CFB: a counter mode. S = E(IV) in halves s1, s2; block i
// (0-based) uses the counters after i + 1 additions with end-around carry
// of 0x01010101 and 0x01010104, encrypted, each half byte-reversed, as its
// keystream. An addition with end-around carry is an addition modulo
// 2^32 - 1 whose results lie in 1..2^32 - 1 (neither constant is a multiple
// of the modulus), so the counter of any block follows from its index.
class GostCounterStream final : public Stream<Gost, kGostInterval> {
 public:
  GostCounterStream(const ModeKey& key, ProgressSink& progress, uint32_t blocks)
      : Stream<Gost, kGostInterval>(key, progress, blocks, false) {
    const Words iv = initialVector<Gost>(key);
    s1_ = iv.first;
    s2_ = iv.second;
    cipher_.encryptWords(s1_, s2_);
  }

  int process(const uint8_t* in, uint8_t* out, uint32_t count) override {
    const uint64_t start = next_;
    next_ += count;
    return inPieces(count, [&](uint32_t first, uint32_t size) {
      parallelParts(size, kMinPart, [&](uint32_t a, uint32_t b) {
        range(in + 8 * (first + a), out + 8 * (first + a), b - a, start + first + a);
      });
    });
  }

 private:
  static uint32_t counterAfter(uint32_t start, uint64_t steps, uint32_t addend) {
    constexpr uint64_t kModulus = 0xFFFFFFFFu;
    return static_cast<uint32_t>((start + steps * addend - 1) % kModulus + 1);
  }

  void range(const uint8_t* in, uint8_t* out, uint32_t n, uint64_t index) const {
    Words w[kBatch];
    for (uint32_t i = 0; i < n; i += kBatch) {
      const uint32_t k = std::min(kBatch, n - i);
      for (uint32_t j = 0; j < k; ++j) {
        const uint64_t steps = index + i + j + 1;
        w[j] = {counterAfter(s1_, steps, 0x01010101), counterAfter(s2_, steps, 0x01010104)};
      }
      encryptMany(cipher_, w, k);
      for (uint32_t j = 0; j < k; ++j) {
        // The keystream block is G with each half's bytes reversed.
        Gost::store(out + 8 * (i + j), Gost::load(in + 8 * (i + j)) ^ block::halfReverse(w[j]));
      }
    }
    secureZeroObject(w);
  }

  uint32_t s1_ = 0, s2_ = 0;
  uint64_t next_ = 0;
};

constexpr uint32_t kBlowfishInterval = 1000;
constexpr uint32_t kCastEncryptInterval = 100;
constexpr uint32_t kCastDecryptInterval = 1000;
constexpr uint32_t kIdeaInterval = 100;
constexpr uint32_t kRc5Interval = 1000;

using StreamMaker = std::unique_ptr<ModeStream> (*)(const ModeKey&, ProgressSink&, uint32_t);

template <class S>
std::unique_ptr<ModeStream> make(const ModeKey& key, ProgressSink& progress, uint32_t blocks) {
  return std::make_unique<S>(key, progress, blocks);
}

struct MethodStreams {
  StreamMaker encrypt;
  StreamMaker decrypt;
};

template <class Cipher, uint32_t Interval>
constexpr MethodStreams ecb() {
  return {make<EcbStream<Cipher, Interval, true>>, make<EcbStream<Cipher, Interval, false>>};
}

constexpr MethodStreams kMethods[kLastMethod] = {
    // Blowfish
    ecb<Blowfish, kBlowfishInterval>(),
    {make<CbcEncryptStream<Blowfish, kBlowfishInterval, Same, Same, Same>>,
     make<CbcDecryptStream<Blowfish, kBlowfishInterval, Same, Same, Same>>},
    {make<OfbStream<Blowfish, kBlowfishInterval, Same, Same>>,
     make<OfbStream<Blowfish, kBlowfishInterval, Same, Same>>},
    {make<CfbEncryptStream<Blowfish, kBlowfishInterval, Same, Same>>,
     make<CfbDecryptStream<Blowfish, kBlowfishInterval, Same, Same>>},
    // CAST-128: CBC chains on the halves-swapped ciphertext; CFB and OFB
    // use the reversed cipher output as keystream; OFB feeds back swapped.
    {make<EcbStream<Cast128, kCastEncryptInterval, true>>,
     make<EcbStream<Cast128, kCastDecryptInterval, false>>},
    {make<CbcEncryptStream<Cast128, kCastEncryptInterval, Same, Same, SwapHalves>>,
     make<CbcDecryptStream<Cast128, kCastDecryptInterval, Same, Same, SwapHalves>>},
    {make<OfbStream<Cast128, kCastEncryptInterval, ReverseBytes, SwapHalves>>,
     make<OfbStream<Cast128, kCastEncryptInterval, ReverseBytes, SwapHalves>>},
    {make<CfbEncryptStream<Cast128, kCastEncryptInterval, Same, ReverseBytes>>,
     make<CfbDecryptStream<Cast128, kCastDecryptInterval, Same, ReverseBytes>>},
    // GOST: OFB and CFB are both the counter mode.
    ecb<Gost, kGostInterval>(),
    {make<CbcEncryptStream<Gost, kGostInterval, Same, Same, Same>>,
     make<CbcDecryptStream<Gost, kGostInterval, Same, Same, Same>>},
    {make<GostCounterStream>, make<GostCounterStream>},
    {make<GostCounterStream>, make<GostCounterStream>},
    // IDEA: CBC stores the halves-swapped chaining value.
    ecb<Idea, kIdeaInterval>(),
    {make<CbcEncryptStream<Idea, kIdeaInterval, Same, SwapHalves, Same>>,
     make<CbcDecryptStream<Idea, kIdeaInterval, Same, SwapHalves, Same>>},
    {make<OfbStream<Idea, kIdeaInterval, Same, Same>>, make<OfbStream<Idea, kIdeaInterval, Same, Same>>},
    {make<CfbEncryptStream<Idea, kIdeaInterval, Same, Same>>,
     make<CfbDecryptStream<Idea, kIdeaInterval, Same, Same>>},
    // RC5: CBC and CFB read the IV's halves most-significant byte first.
    ecb<Rc5, kRc5Interval>(),
    {make<CbcEncryptStream<Rc5, kRc5Interval, HalfReverse, Same, Same>>,
     make<CbcDecryptStream<Rc5, kRc5Interval, HalfReverse, Same, Same>>},
    {make<OfbStream<Rc5, kRc5Interval, Same, Same>>, make<OfbStream<Rc5, kRc5Interval, Same, Same>>},
    {make<CfbEncryptStream<Rc5, kRc5Interval, HalfReverse, Same>>,
     make<CfbDecryptStream<Rc5, kRc5Interval, HalfReverse, Same>>},
};

// The one-call transform of method M in one direction over a whole buffer.
// Lengths of up to 0xFFFFFFF8 pad without overflow; callers refuse larger
// inputs before a transform is reached.
template <uint8_t M, bool Encrypting>
int wholeBuffer(ByteBuffer& in, const ModeKey& key, ProgressSink& progress, ByteBuffer& out,
                uint32_t length) {
  const uint32_t blocks = transformBlocks(M, Encrypting, length);
  if (Encrypting || !padsToBlocks(M)) {
    // The input grows to whole blocks with the pad bytes zero.
    const uint32_t padded = 8 * blocks;
    in.growTo(padded, true);
    if (padded != length) std::memset(in.data() + length, 0, padded - length);
  }
  out.growTo(8 * blocks, false);
  const auto stream = (Encrypting ? kMethods[M - 1].encrypt : kMethods[M - 1].decrypt)(key, progress, blocks);
  const int result = blocks == 0 ? 0 : stream->process(in.data(), out.data(), blocks);
  // The stream-like modes give exactly `length` bytes.
  if (!padsToBlocks(M)) out.shrinkTo(length);
  return result;
}

template <bool Encrypting, size_t... I>
constexpr std::array<ModeTransform, kLastMethod> wholeBufferTable(std::index_sequence<I...>) {
  return {wholeBuffer<static_cast<uint8_t>(I + 1), Encrypting>...};
}

constexpr auto kEncryptTransforms = wholeBufferTable<true>(std::make_index_sequence<kLastMethod>{});
constexpr auto kDecryptTransforms = wholeBufferTable<false>(std::make_index_sequence<kLastMethod>{});

}  // namespace

uint32_t transformBlocks(uint8_t method, bool encrypting, uint32_t length) {
  if (!encrypting && padsToBlocks(method)) return length / 8;
  return static_cast<uint32_t>((uint64_t{length} + 7) / 8);
}

std::unique_ptr<ModeStream> makeEncryptStream(uint8_t method, const ModeKey& key, ProgressSink& progress,
                                              uint32_t blocks) {
  return isValidMethod(method) ? kMethods[method - 1].encrypt(key, progress, blocks) : nullptr;
}

std::unique_ptr<ModeStream> makeDecryptStream(uint8_t method, const ModeKey& key, ProgressSink& progress,
                                              uint32_t blocks) {
  return isValidMethod(method) ? kMethods[method - 1].decrypt(key, progress, blocks) : nullptr;
}

ModeTransform encryptTransformOf(uint8_t method) {
  return isValidMethod(method) ? kEncryptTransforms[method - 1] : nullptr;
}

ModeTransform decryptTransformOf(uint8_t method) {
  return isValidMethod(method) ? kDecryptTransforms[method - 1] : nullptr;
}

}  // namespace kv
