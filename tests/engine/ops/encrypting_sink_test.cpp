// A compressor's output, encrypted as it comes: however it is cut, the file
// holds what the one-call transform gives for the whole stream.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "engine/cipher/cipher_id.h"
#include "engine/modes/mode_key.h"
#include "engine/modes/mode_stream.h"
#include "engine/ops/chunk_io.h"
#include "engine/ops/encrypting_sink.h"
#include "platform/file_descriptor.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"
#include "support/transform_harness.h"

namespace kv {
namespace {

using test::Bytes;

constexpr uint32_t kChunk = 64 * 1024;  // many buffers for a small stream
constexpr uint64_t kOffset = 30;        // where a header would end

struct SinkRun {
  Bytes file;  // what the writer put after kOffset
  bool putOk = true, closed = false, tooLong = false;
  uint64_t length = 0;
};

// Feeds `input` to a sink in pieces of the sizes given, cycled.
SinkRun feed(uint8_t method, const Bytes& key, const Bytes& iv, const Bytes& input,
             const std::vector<size_t>& pieces, uint64_t limit) {
  const test::TempDir dir;
  const std::string path = dir.file("body");
  const FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  test::RecordingProgress progress(false);
  const std::unique_ptr<ModeStream> stream = makeEncryptStream(method, ModeKey{key, iv}, progress, 0);
  SinkRun run;
  {
    ChunkWriter writer(fd.get(), kOffset, input.size() + 8, kChunk);
    EncryptingSink sink(*stream, writer, padsToBlocks(method), limit);
    for (size_t at = 0, i = 0; at < input.size() && run.putOk; ++i) {
      const size_t size = std::min(pieces[i % pieces.size()], input.size() - at);
      run.putOk = sink.put(input.data() + at, size);
      at += size;
    }
    run.closed = run.putOk && sink.close();
    EXPECT_TRUE(writer.finish());
    run.tooLong = sink.tooLong();
    run.length = sink.length();
  }
  const Bytes whole = test::readFile(path);
  if (whole.size() > kOffset) run.file.assign(whole.begin() + kOffset, whole.end());
  return run;
}

TEST(EncryptingSink, PiecesOfAnySizeGiveTheBytesOfTheOneCallTransform) {
  const std::vector<size_t> pieces = {1, 7, 8, 65536, 3, 100000, 250, kChunk - 1};
  // Chained, counter and independent-block modes of each kind, padded and cut.
  for (const uint8_t method : {2, 7, 11, 13, 20}) {
    for (const size_t size : {size_t{0}, size_t{5}, size_t{8}, size_t{kChunk}, size_t{5 * kChunk + 13}}) {
      SCOPED_TRACE(testing::Message() << "method " << int(method) << ", " << size << " bytes");
      const Bytes key = test::randomBytes(keyLengthOf(cipherOf(method)), method);
      const Bytes iv = test::randomBytes(8, 40 + method);
      const Bytes input = test::randomBytes(size, static_cast<uint32_t>(size) + method);
      Bytes expected = test::encryptWith(method, key, iv, input);
      expected.resize(padsToBlocks(method) ? (size + 7) / 8 * 8 : size);
      const SinkRun run = feed(method, key, iv, input, pieces, UINT64_MAX);
      EXPECT_TRUE(run.closed);
      EXPECT_EQ(run.length, size);
      EXPECT_TRUE(run.file == expected);
    }
  }
}

// The stream may not outgrow what the file can hold: the piece that would
// pass the limit is refused, and the sink says why.
TEST(EncryptingSink, ABodyPastItsLimitIsRefused) {
  const Bytes key = test::randomBytes(16, 1), iv = test::randomBytes(8, 2);
  const Bytes input = test::randomBytes(3 * kChunk, 3);
  const SinkRun fits = feed(2, key, iv, input, {kChunk}, 3 * kChunk);
  EXPECT_TRUE(fits.closed);
  EXPECT_FALSE(fits.tooLong);
  const SinkRun over = feed(2, key, iv, input, {kChunk}, 3 * kChunk - 1);
  EXPECT_FALSE(over.putOk);
  EXPECT_TRUE(over.tooLong);
  EXPECT_EQ(over.length, 2u * kChunk);
}

}  // namespace
}  // namespace kv
