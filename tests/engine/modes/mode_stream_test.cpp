// A transform fed in pieces (a file read in chunks) gives the bytes, the
// progress and the cancel point of the one-call transform, however the
// body is cut.

#include <gtest/gtest.h>

#include <memory>

#include "engine/cipher/cipher_id.h"
#include "engine/modes/mode_key.h"
#include "engine/modes/mode_stream.h"
#include "engine/modes/mode_transform.h"
#include "support/recording_progress.h"
#include "support/transform_harness.h"

namespace kv {
namespace {

using test::Bytes;

// Piece sizes in blocks, cycled: single blocks, odd sizes, and pieces
// larger than one parallel piece.
constexpr uint32_t kPieces[] = {1, 7, 65539, 1000, 3, 99999, 250};

struct PiecewiseRun {
  Bytes out;
  int result = 0;
  int32_t percent = -1;
  uint32_t blocksFed = 0;  // up to and including the piece that saw Cancel
};

PiecewiseRun runInPieces(uint8_t method, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& in,
                         bool cancel) {
  test::RecordingProgress progress(cancel);
  const ModeKey modeKey{key, iv};
  const auto blocks = static_cast<uint32_t>(in.size() / 8);
  const std::unique_ptr<ModeStream> stream = encrypt ? makeEncryptStream(method, modeKey, progress, blocks)
                                                     : makeDecryptStream(method, modeKey, progress, blocks);
  PiecewiseRun run;
  run.out.assign(in.size(), 0xEE);
  for (size_t i = 0; run.blocksFed < blocks && run.result == 0; ++i) {
    const uint32_t count = std::min(kPieces[i % std::size(kPieces)], blocks - run.blocksFed);
    run.result = stream->process(in.data() + 8 * run.blocksFed, run.out.data() + 8 * run.blocksFed, count);
    run.blocksFed += count;
  }
  run.percent = progress.percent;
  return run;
}

TEST(ModeStream, PiecesGiveTheBytesProgressAndCancelPointOfOneCall) {
  const uint32_t blocks = 270001;
  for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
    const Bytes key = test::randomBytes(keyLengthOf(cipherOf(method)), method);
    const Bytes iv = test::randomBytes(8, 30 + method);
    const Bytes input = test::randomBytes(8 * blocks, 60 + method);
    for (const bool encrypt : {true, false}) {
      SCOPED_TRACE(testing::Message() << "method " << int(method) << (encrypt ? " encrypt" : " decrypt"));
      const ModeTransform oneCall = encrypt ? encryptTransformOf(method) : decryptTransformOf(method);
      const test::TransformRun whole = test::runTransform(oneCall, key, iv, input);
      const PiecewiseRun pieces = runInPieces(method, encrypt, key, iv, input, false);
      EXPECT_EQ(pieces.result, 0);
      EXPECT_TRUE(pieces.out == whole.out);
      EXPECT_EQ(pieces.percent, whole.percent);

      // A preset Cancel is seen at the first progress point, in whichever
      // piece holds it; nothing is fed after that piece.
      const test::TransformRun cancelledWhole = test::runTransform(oneCall, key, iv, input, true);
      const PiecewiseRun cancelled = runInPieces(method, encrypt, key, iv, input, true);
      EXPECT_EQ(cancelled.result, 1);
      EXPECT_EQ(cancelled.percent, cancelledWhole.percent);
    }
  }
}

// A stream told where the steps before its body left the percent reports
// from there on, in chained and in independent-block modes alike.
TEST(ModeStream, StartProgressAtRaisesEveryReport) {
  const uint32_t blocks = 5000;  // Blowfish: reports at r = 4000, ..., 1000
  const Bytes input = test::randomBytes(8 * blocks, 3);
  const Bytes key = test::randomBytes(16, 4), iv = test::randomBytes(8, 5);
  const ModeKey modeKey{key, iv};
  Bytes out(input.size());
  for (const uint8_t method : {1, 2}) {
    for (const bool cancel : {false, true}) {
      SCOPED_TRACE(testing::Message() << "method " << int(method) << (cancel ? " cancelled" : ""));
      test::RecordingProgress progress(cancel);
      const std::unique_ptr<ModeStream> stream = makeEncryptStream(method, modeKey, progress, blocks);
      stream->startProgressAt(60);
      EXPECT_EQ(stream->process(input.data(), out.data(), blocks), cancel ? 1 : 0);
      EXPECT_EQ(progress.percent, cancel ? 68 : 92);
    }
  }
}

TEST(ModeStream, BlockCountsFollowTheModesPadding) {
  EXPECT_EQ(transformBlocks(1, true, 13), 2u);   // ECB encryption pads
  EXPECT_EQ(transformBlocks(1, false, 13), 1u);  // ECB decryption takes whole blocks
  EXPECT_EQ(transformBlocks(2, false, 16), 2u);
  EXPECT_EQ(transformBlocks(3, false, 13), 2u);  // OFB pads its input both ways
  EXPECT_EQ(transformBlocks(4, false, 9), 2u);
  EXPECT_EQ(transformBlocks(11, true, 0), 0u);
  EXPECT_EQ(transformBlocks(17, true, 0xFFFFFFF8u), 0x1FFFFFFFu);
  test::RecordingProgress progress;
  EXPECT_EQ(makeEncryptStream(0, ModeKey{}, progress, 1), nullptr);
  EXPECT_EQ(makeDecryptStream(21, ModeKey{}, progress, 1), nullptr);
}

}  // namespace
}  // namespace kv
