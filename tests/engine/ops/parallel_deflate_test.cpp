/*
 * Tests ParallelDeflate, a multi-threaded deflate writer that hands its zlib stream to a sink
 * callback, by feeding it generated text, random and mixed inputs in uneven pieces and checking
 * that plain `uncompress` restores each one. compressInPieces is the common driver: it builds the
 * deflater with a sink that appends to a buffer, calls write for every piece and then finish, and
 * checks that outputLength equals the bytes the sink received. Other tests compare the two header
 * bytes with compress2's at each level and require identical output for any thread count or piece
 * size. They also cover a sink that fails or throws, destruction mid-stream, an invalid level and
 * the ratio against one-shot compress.
 */
#include "engine/ops/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/hex.h"

namespace kv {
namespace {

using test::Bytes;
using test::randomBytes;

constexpr size_t kChunk = ParallelDeflate::kChunkSize;

// Readable pseudo-English: words of a small vocabulary in sentences, so deflate finds both literal
// statistics and repeated strings, as in real text.
Bytes textBytes(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the",    "of",     "and",   "to",      "in",     "file",   "key",    "was",     "for",   "with",
      "that",   "is",     "on",    "by",      "it",     "from",   "which",  "at",      "as",    "be",
      "cipher", "stream", "block", "program", "window", "folder", "every",  "shorter", "value", "under",
      "before", "after",  "never", "written", "rounds", "reader", "people", "morning", "river", "garden"};
  std::mt19937 random(seed);
  // With p = 0.12 low ranks dominate (mean rank about 7.3), so the first words of kWords repeat
  // most and give deflate long matches; the modulo folds the rare large ranks back into the 40
  // words.
  std::geometric_distribution<size_t> rank(0.12);
  Bytes out;
  out.reserve(size + 16);
  bool capital = true;
  while (out.size() < size) {
    // Copied into a std::string so capitalising the first letter never touches the static literal.
    std::string word = kWords[rank(random) % std::size(kWords)];
    if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    out.insert(out.end(), word.begin(), word.end());
    // r runs 0..15: 0 ends a sentence with a period, then a newline one time in four, and
    // capitalises the next word; 1 adds a comma; anything else a space.
    const unsigned r = random() % 16;
    capital = r == 0;
    out.push_back(r == 0 ? '.' : r == 1 ? ',' : ' ');
    if (r == 0) out.push_back(random() % 4 == 0 ? '\n' : ' ');
  }
  // The loop overshoots by at most a seven-letter word plus two punctuation bytes, within the
  // reserved 16 spare bytes; resize trims to exactly `size`.
  out.resize(size);
  return out;
}

// Alternating 100,000-byte runs of text and random bytes.
Bytes mixedBytes(size_t size) {
  Bytes out;
  for (uint32_t i = 0; out.size() < size; ++i) {
    // Seeding by the run index keeps every run different yet reproducible: even runs are text, odd
    // runs random.
    const Bytes part = i % 2 == 0 ? textBytes(100000, i) : randomBytes(100000, i);
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(size);
  return out;
}

// Feeds `input` in pieces whose sizes cycle through `pieces` (all of it at once when empty).
Bytes compressInPieces(const Bytes& input, unsigned threads, const std::vector<size_t>& pieces, int level = 6,
                       size_t chunkSize = kChunk) {
  Bytes out;
  ParallelDeflate deflater(
      [&out](const uint8_t* data, size_t length) {
        out.insert(out.end(), data, data + length);
        return true;
      },
      threads, level, chunkSize);
  size_t at = 0;
  for (size_t i = 0; at < input.size(); ++i) {
    // With `pieces` empty the first write takes everything and the loop ends; with empty input
    // write is never called, only finish.
    const size_t n = pieces.empty() ? input.size() : std::min(pieces[i % pieces.size()], input.size() - at);
    EXPECT_TRUE(deflater.write(input.data() + at, n));
    at += n;
  }
  EXPECT_TRUE(deflater.finish());
  EXPECT_EQ(deflater.outputLength(), out.size());
  return out;
}

// Plain one-shot `uncompress` into a buffer of exactly the expected size, as the reader does.
bool restoresTo(const Bytes& stream, const Bytes& expected) {
  // The spare byte makes a stream that decodes to more than expected fail, either as Z_BUF_ERROR
  // or as a length mismatch, and gives the empty case a non-empty buffer.
  Bytes restored(expected.size() + 1);
  uLongf produced = restored.size();
  if (uncompress(restored.data(), &produced, stream.data(), stream.size()) != Z_OK) return false;
  restored.resize(produced);
  return restored == expected;
}

// Cycled piece sizes put write boundaries at many offsets inside chunks, including one-byte writes
// and writes longer than a chunk.
const std::vector<size_t> kOddPieces = {1, 7, 4093, 65537, 131071, 3, 200003};

TEST(ParallelDeflate, PlainUncompressRestoresEveryInput) {
  const struct {
    const char* name;
    Bytes input;
    size_t chunkSize;
  } cases[] = {
      {"empty", {}, kChunk},
      {"one byte", {0x41}, kChunk},
      {"one chunk less one", textBytes(kChunk - 1, 1), kChunk},
      {"exactly one chunk", textBytes(kChunk, 2), kChunk},
      {"one chunk and one byte", textBytes(kChunk + 1, 3), kChunk},
      {"two chunks exactly", textBytes(2 * kChunk, 4), kChunk},
      {"many chunks of text", textBytes(12 * kChunk + 17, 5), kChunk},
      {"random", randomBytes(700001, 6), kChunk},
      {"mixed", mixedBytes(1500000), kChunk},
      // Chunks shorter than the 32 KiB window: the dictionary spans several chunks.
      {"chunks of 1000 bytes", textBytes(100003, 7), 1000},
      {"chunks of 40000 bytes", mixedBytes(300000), 40000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = compressInPieces(c.input, 2, kOddPieces, 6, c.chunkSize);
    EXPECT_TRUE(restoresTo(stream, c.input));
  }
}

TEST(ParallelDeflate, EveryLevelWritesZlibsHeaderAndRestores) {
  const Bytes input = mixedBytes(400000);
  for (int level : {0, 1, 3, 6, 9, -1}) {
    SCOPED_TRACE(level);
    const Bytes stream = compressInPieces(input, 2, kOddPieces, level);
    // Only ten bytes are compressed because the two zlib header bytes depend on the level, not on
    // the data; -1 checks the default level.
    Bytes reference(compressBound(10));
    uLongf length = reference.size();
    ASSERT_EQ(compress2(reference.data(), &length, input.data(), 10, level), Z_OK);
    ASSERT_GE(stream.size(), 2u);
    EXPECT_EQ(stream[0], reference[0]);
    EXPECT_EQ(stream[1], reference[1]);
    EXPECT_TRUE(restoresTo(stream, input));
  }
}

TEST(ParallelDeflate, OutputDependsOnlyOnTheInput) {
  const Bytes input = mixedBytes(5 * kChunk + 12345);
  // One thread and a single write form the reference that every other combination must match byte
  // for byte.
  const Bytes reference = compressInPieces(input, 1, {});
  ASSERT_TRUE(restoresTo(reference, input));
  const std::vector<std::vector<size_t>> pieceSizes = {{}, {1000}, kOddPieces, {kChunk}, {kChunk + 1}};
  for (unsigned threads : {1u, 2u, 4u}) {
    for (const auto& pieces : pieceSizes) {
      SCOPED_TRACE(testing::Message()
                   << threads << " threads, first piece " << (pieces.empty() ? input.size() : pieces[0]));
      EXPECT_EQ(compressInPieces(input, threads, pieces), reference);
    }
  }
}

TEST(ParallelDeflate, FailingSinkStopsEverything) {
  const Bytes input = textBytes(20 * kChunk, 8);
  // The header is call 1, the first chunk call 2; the trailer is the last call.
  for (int failingCall : {1, 2, 5, 22}) {
    SCOPED_TRACE(failingCall);
    int calls = 0;
    bool thrown = false;
    ParallelDeflate deflater(
        [&](const uint8_t*, size_t) {
          ++calls;
          // Call 5 throws instead of returning false; every earlier call returns true and the
          // failing call returns false, so call 22 fails at the trailer inside finish.
          if (calls == failingCall && failingCall == 5) {
            thrown = true;
            throw std::runtime_error("disk gone");
          }
          return calls < failingCall;
        },
        2);
    bool allWritten = true;
    // Writing stops at the first false, and finish is then skipped through the `&&`.
    for (size_t at = 0; at < input.size() && allWritten; at += 10007) {
      allWritten = deflater.write(input.data() + at, std::min<size_t>(10007, input.size() - at));
    }
    const bool finished = allWritten && deflater.finish();
    EXPECT_FALSE(finished);
    // No sink call follows the failing one, even with chunks still being compressed on other
    // threads.
    EXPECT_EQ(calls, failingCall);
    EXPECT_EQ(thrown, failingCall == 5);
    // Once stopped, it stays stopped and never calls the sink again.
    EXPECT_FALSE(deflater.write(input.data(), 100));
    EXPECT_FALSE(deflater.finish());
    EXPECT_EQ(calls, failingCall);
  }
}

TEST(ParallelDeflate, DestroyedWithChunksInFlight) {
  const Bytes input = randomBytes(16 * kChunk, 9);
  int calls = 0;
  {
    ParallelDeflate deflater(
        [&calls](const uint8_t*, size_t) {
          ++calls;
          return true;
        },
        2);
    // Sixteen chunks are queued without finish, so the destructor must wait for or drop them; the
    // header plus 16 chunks gives at most 17 calls.
    EXPECT_TRUE(deflater.write(input.data(), input.size()));
  }
  // Only whole chunks reach the sink: the unfinished stream is simply dropped.
  EXPECT_LE(calls, 17);
}

TEST(ParallelDeflate, RejectsAnInvalidLevel) {
  // The third argument is the level; 10 is outside zlib's -1..9, so nothing is written, not even
  // the header.
  ParallelDeflate deflater([](const uint8_t*, size_t) { return true; }, 1, 10);
  const uint8_t byte = 0;
  EXPECT_FALSE(deflater.write(&byte, 1));
  EXPECT_FALSE(deflater.finish());
  EXPECT_EQ(deflater.outputLength(), 0u);
}

TEST(ParallelDeflate, RatioOnTextCloseToOneShot) {
  const Bytes input = textBytes(2 * 1024 * 1024, 10);
  Bytes oneShot(compressBound(input.size()));
  uLongf oneShotLength = oneShot.size();
  ASSERT_EQ(compress(oneShot.data(), &oneShotLength, input.data(), input.size()), Z_OK);
  const Bytes stream = compressInPieces(input, 2, {});
  // The chunked stream must stay within 2% of compress's one-shot size at the default level.
  EXPECT_LT(static_cast<double>(stream.size()), 1.02 * static_cast<double>(oneShotLength));
}

}  // namespace
}  // namespace kv
