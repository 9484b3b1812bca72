// The transform contract: lengths, padding, round trips, the per-cipher
// variants, progress points and cancellation.

#include <gtest/gtest.h>

#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/modes/mode_transform.h"
#include "engine/modes/progress_rule.h"
#include "support/hex.h"
#include "support/recording_progress.h"
#include "support/transform_harness.h"

namespace kv {
namespace {

using test::Bytes;
using test::runTransform;
using test::toHex;

bool padsOutput(uint8_t method) {
  const ChainingMode mode = modeOf(method);
  return mode == ChainingMode::Ecb || mode == ChainingMode::Cbc;
}

uint32_t padded(uint32_t length) { return (length + 7) / 8 * 8; }

TEST(ModeContract, LengthsPaddingAndRoundTrips) {
  const uint32_t lengths[] = {0, 1, 7, 8, 13, 21, 8 * 3000 + 5};
  for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
    const Bytes key = test::randomBytes(keyLengthOf(cipherOf(method)), method);
    const Bytes iv = test::randomBytes(8, 50 + method);
    for (uint32_t length : lengths) {
      SCOPED_TRACE(testing::Message() << "method " << int(method) << " length " << length);
      const Bytes plain = test::randomBytes(length, length + method);

      const auto enc = runTransform(encryptTransformOf(method), key, iv, plain);
      EXPECT_EQ(enc.result, 0);
      // The input grows to whole blocks with zero padding, its bytes intact.
      ASSERT_EQ(enc.in.size(), padded(length));
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), enc.in.begin()));
      EXPECT_TRUE(std::all_of(enc.in.begin() + length, enc.in.end(), [](uint8_t b) { return b == 0; }));
      EXPECT_EQ(enc.out.size(), padsOutput(method) ? padded(length) : length);

      const auto dec = runTransform(decryptTransformOf(method), key, iv, enc.out);
      EXPECT_EQ(dec.result, 0);
      EXPECT_EQ(dec.out.size(), enc.out.size());
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), dec.out.begin()));
      if (padsOutput(method)) {
        EXPECT_EQ(dec.in, enc.out);  // decryption leaves its input alone
      }
    }
  }
}

TEST(ModeContract, BlockDecryptionProcessesWholeBlocksOnly) {
  // 21 bytes: two blocks are decrypted, the last five output bytes stay.
  for (uint8_t method : {1, 2, 5, 6, 9, 10, 13, 14, 17, 18}) {
    const Bytes key = test::randomBytes(16, method), iv = test::randomBytes(8, method + 1);
    const Bytes input = test::randomBytes(21, method + 2);
    const auto dec = runTransform(decryptTransformOf(method), key, iv, input);
    ASSERT_EQ(dec.out.size(), 21u) << int(method);
    EXPECT_EQ(toHex(dec.out.data() + 16, 5), "EEEEEEEEEE") << int(method);
    EXPECT_EQ(dec.in, input);
  }
}

TEST(ModeContract, OneByteCbcIsOneBlockOfThePaddedByte) {
  const Bytes key = test::randomBytes(56, 1), iv = test::randomBytes(8, 2);
  const auto run = runTransform(encryptTransformOf(2), key, iv, Bytes{0x41});
  ASSERT_EQ(run.out.size(), 8u);
  Bytes block = {0x41, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) block[i] ^= iv[i];
  EXPECT_EQ(run.out, test::encryptWith(1, key, iv, block));
  EXPECT_EQ(run.in[0], 0x41);
}

TEST(ModeContract, ThirteenByteOfbUsesTwoKeystreamBlocks) {
  const Bytes key = test::randomBytes(56, 3), iv = test::randomBytes(8, 4);
  const Bytes plain = test::randomBytes(13, 5);
  const Bytes enc = test::encryptWith(3, key, iv, plain);
  const Bytes keystream = test::encryptWith(3, key, iv, Bytes(16, 0));
  ASSERT_EQ(enc.size(), 13u);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(enc[i], plain[i] ^ keystream[i]);
  EXPECT_EQ(test::decryptWith(3, key, iv, enc), plain);
}

TEST(ModeContract, GostCfbIsTheCounterTransformOfOfb) {
  const Bytes key = test::randomBytes(32, 6), iv = test::randomBytes(8, 7);
  const Bytes plain = test::randomBytes(1001, 8);
  EXPECT_EQ(test::encryptWith(12, key, iv, plain), test::encryptWith(11, key, iv, plain));
  EXPECT_EQ(test::decryptWith(12, key, iv, plain), test::decryptWith(11, key, iv, plain));
  EXPECT_EQ(test::encryptWith(11, key, iv, plain), test::decryptWith(11, key, iv, plain));
}

TEST(ModeContract, CastCbcChainsOnTheSwappedCiphertext) {
  const Bytes key = test::randomBytes(16, 9), zeroIv(8, 0);
  const Bytes p = test::randomBytes(8, 10);
  Bytes twoBlocks = p;
  twoBlocks.insert(twoBlocks.end(), p.begin(), p.end());
  const Bytes c = test::encryptWith(6, key, zeroIv, twoBlocks);
  const Bytes c1(c.begin(), c.begin() + 8);
  EXPECT_EQ(c1, test::encryptWith(5, key, zeroIv, p));
  Bytes x = {c1[4], c1[5], c1[6], c1[7], c1[0], c1[1], c1[2], c1[3]};
  for (int i = 0; i < 8; ++i) x[i] ^= p[i];
  EXPECT_EQ(Bytes(c.begin() + 8, c.end()), test::encryptWith(5, key, zeroIv, x));
}

TEST(ModeContract, IdeaCbcStoresSwappedChainingValues) {
  const Bytes key = test::randomBytes(16, 11), iv = test::randomBytes(8, 12);
  const Bytes p = test::randomBytes(16, 13);
  const Bytes c = test::encryptWith(14, key, iv, p);
  Bytes x(8);
  for (int i = 0; i < 8; ++i) x[i] = p[i] ^ iv[i];
  const Bytes y1 = test::encryptWith(13, key, iv, x);
  EXPECT_EQ(Bytes(c.begin(), c.begin() + 8), (Bytes{y1[4], y1[5], y1[6], y1[7], y1[0], y1[1], y1[2], y1[3]}));
  EXPECT_EQ(test::decryptWith(14, key, iv, c), p);
}

TEST(ModeContract, Rc5OfbStartsFromTheIvAndCbcFromItsHalfReversal) {
  const Bytes key = test::randomBytes(32, 14), iv = test::randomBytes(8, 15), zero(8, 0);
  const Bytes reversedIv = {iv[3], iv[2], iv[1], iv[0], iv[7], iv[6], iv[5], iv[4]};
  EXPECT_EQ(test::encryptWith(19, key, iv, zero), test::encryptWith(17, key, iv, iv));
  EXPECT_EQ(test::encryptWith(18, key, iv, zero), test::encryptWith(17, key, iv, reversedIv));
}

TEST(ModeContract, TwoCallsInARowGiveFreshResults) {
  // Nothing carries over between calls: the second call with another key
  // gives what a fresh process would.
  const Bytes plain = test::randomBytes(100, 16), iv = test::randomBytes(8, 17);
  for (uint8_t method : {1, 9, 17}) {
    const Bytes k1 = test::randomBytes(16, 18), k2 = test::randomBytes(16, 19);
    const Bytes fresh = test::encryptWith(method, k2, iv, plain);
    test::encryptWith(method, k1, iv, plain);
    EXPECT_EQ(test::encryptWith(method, k2, iv, plain), fresh) << int(method);
  }
}

// The progress rule itself: reports land after the blocks whose remaining
// count is a positive multiple of the interval.
std::vector<int32_t> reportsOf(uint32_t n, uint32_t interval) {
  test::RecordingProgress sink;
  std::vector<int32_t> seen;
  uint32_t processed = 0;
  BlockProgress(sink, n, interval).serial(n, [&](uint32_t first, uint32_t last) {
    EXPECT_EQ(first, processed);
    processed = last;
    if (sink.percent != -1) seen.push_back(sink.percent);
  });
  EXPECT_EQ(processed, n);
  return seen;
}

TEST(ProgressRule, ReportsAtRemainingMultiplesOfTheInterval) {
  EXPECT_EQ(reportsOf(5000, 1000), (std::vector<int32_t>{20, 40, 60, 80}));
  EXPECT_EQ(reportsOf(1000, 1000), std::vector<int32_t>{});
  EXPECT_EQ(reportsOf(1001, 1000), std::vector<int32_t>{1});
  EXPECT_EQ(reportsOf(250, 100), (std::vector<int32_t>{20, 60}));
  EXPECT_EQ(reportsOf(1, 100), std::vector<int32_t>{});
  EXPECT_EQ(reportsOf(0, 100), std::vector<int32_t>{});
  // Large inputs: 100 * r must not overflow 32 bits.
  EXPECT_EQ(reportsOf(50000000, 10000000), (std::vector<int32_t>{20, 40, 60, 80}));
}

// A body that follows other steps of its file reports from the percent
// they reached: 100 - floor((100 - start) r / n), the rule above at start 0.
TEST(ProgressRule, AStartPercentRaisesTheReports) {
  const struct {
    uint32_t n, interval;
    int32_t start;
    std::vector<int32_t> reports;
  } cases[] = {
      {5000, 1000, 0, {20, 40, 60, 80}}, {5000, 1000, 60, {68, 76, 84, 92}},         {1001, 1000, 80, {81}},
      {250, 100, 50, {60, 80}},          {50000000, 10000000, 20, {36, 52, 68, 84}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " blocks from " << c.start);
    test::RecordingProgress sink;
    std::vector<int32_t> seen;
    BlockProgress progress(sink, c.n, c.interval);
    progress.startAt(c.start);
    progress.serial(c.n, [&](uint32_t, uint32_t) {
      if (sink.percent != -1) seen.push_back(sink.percent);
    });
    EXPECT_EQ(seen, c.reports);
  }
}

struct IntervalCase {
  uint8_t method;
  bool encrypt;
  uint32_t interval;
};

// Whether a transform's blocks are independent of each other (worked on a
// piece at a time, over the cores).
bool independentBlocks(uint8_t method, bool encrypt) {
  const ChainingMode mode = modeOf(method);
  if (method == 11 || method == 12 || mode == ChainingMode::Ecb) return true;
  return !encrypt && (mode == ChainingMode::Cbc || mode == ChainingMode::Cfb);
}

// Every transform's interval, seen through where a preset Cancel stops it:
// after block (n - 1) mod interval. A chained transform leaves the blocks
// beyond untouched; one with independent blocks may have worked ahead
// within its piece (nothing of a cancelled run is ever written).
TEST(ProgressRule, EachTransformStopsAtItsFirstProgressPoint) {
  std::vector<IntervalCase> cases;
  for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
    uint32_t enc = 1000, dec = 1000;
    switch (cipherOf(method)) {
      case CipherId::Cast128:
        enc = 100;
        dec = modeOf(method) == ChainingMode::Ofb ? 100 : 1000;
        break;
      case CipherId::Gost:
      case CipherId::Idea: enc = dec = 100; break;
      default: break;
    }
    cases.push_back({method, true, enc});
    cases.push_back({method, false, dec});
  }
  const uint32_t n = 2500;
  for (const IntervalCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << int(c.method) << (c.encrypt ? " encrypt" : " decrypt"));
    const Bytes key = test::randomBytes(16, c.method), iv = test::randomBytes(8, 1);
    const Bytes input = test::randomBytes(8 * n, 2);
    const auto t = c.encrypt ? encryptTransformOf(c.method) : decryptTransformOf(c.method);
    const auto run = runTransform(t, key, iv, input, /*cancel=*/true);
    EXPECT_EQ(run.result, 1);
    const uint32_t stop = (n - 1) % c.interval;
    EXPECT_EQ(run.percent, static_cast<int32_t>(100 - 100 * (n - 1 - stop) / n));
    ASSERT_EQ(run.out.size(), 8u * n);
    EXPECT_NE(toHex(run.out.data() + 8 * stop, 8), "EEEEEEEEEEEEEEEE");
    if (!independentBlocks(c.method, c.encrypt)) {
      EXPECT_EQ(toHex(run.out.data() + 8 * (stop + 1), 8), "EEEEEEEEEEEEEEEE");
    }
  }
}

TEST(ProgressRule, TransformReportsAndCancellationPoints) {
  const Bytes key = test::randomBytes(56, 3), iv = test::randomBytes(8, 4);
  // Blowfish: 1000 blocks report nothing and never see Cancel.
  auto run = runTransform(encryptTransformOf(1), key, iv, Bytes(8000, 1), /*cancel=*/true);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.percent, -1);
  // 1001 blocks report once, the value 1.
  run = runTransform(encryptTransformOf(1), key, iv, Bytes(8008, 1));
  EXPECT_EQ(run.percent, 1);
  // 5000 blocks: the last report is 80; the caller sets the final value.
  run = runTransform(encryptTransformOf(3), key, iv, Bytes(40000, 1));
  EXPECT_EQ(run.percent, 80);
  // IDEA, 250 blocks, cancelled: seen after block 49 (r = 200).
  run = runTransform(encryptTransformOf(13), key, iv, Bytes(2000, 1), /*cancel=*/true);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.percent, 20);
  // A cancelled stream transform still cuts its output back.
  run = runTransform(encryptTransformOf(15), key, iv, Bytes(2003, 1), /*cancel=*/true);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.out.size(), 2003u);
}

}  // namespace
}  // namespace kv
