/*
 * Checks how ByteBuffer's length changes: growTo zero-pads and never shrinks, keeping the bytes
 * and, within reserved room, the same storage. setTo acts only on a different length, and shrinkTo
 * ignores larger lengths. Moving leaves the source with null data and zero length; assign copies,
 * release empties, and the size constructor zero-fills.
 */
#include "platform/byte_buffer.h"

#include <gtest/gtest.h>

#include <utility>

namespace kv {
namespace {

TEST(ByteBuffer, GrowKeepsTheOldBytesAndOnlyEverGrows) {
  const uint8_t bytes[] = {1, 2, 3};
  ByteBuffer b(bytes, 3);
  b.growTo(6, true);
  ASSERT_EQ(b.length(), 6u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[2], 3);
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(b[5], 0);
  b.growTo(4, true);  // never shrinks
  EXPECT_EQ(b.length(), 6u);
  // Growing within reserved room keeps the bytes too.
  ByteBuffer r(bytes, 3);
  r.reserve(100);
  const uint8_t* before = r.data();
  // 50 fits in the reserved 100, so no reallocation happens and data() keeps its address.
  r.growTo(50, true);
  EXPECT_EQ(r.data(), before);
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ(r[49], 0);
}

TEST(ByteBuffer, SetChangesLengthOnlyWhenDifferent) {
  const uint8_t bytes[] = {9, 8, 7, 6};
  ByteBuffer b(bytes, 4);
  b.setTo(4);
  EXPECT_EQ(b[0], 9);  // same length: nothing happens
  b.setTo(2);
  EXPECT_EQ(b.length(), 2u);
  b.setTo(0);
  EXPECT_EQ(b.length(), 0u);
}

TEST(ByteBuffer, ShrinkAssignMoveAndRelease) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  ByteBuffer b(bytes, 5);
  b.shrinkTo(2);
  EXPECT_EQ(b.length(), 2u);
  // 9 is more than the current 2, so the length is left as it is.
  b.shrinkTo(9);
  EXPECT_EQ(b.length(), 2u);
  ByteBuffer moved(std::move(b));
  EXPECT_EQ(moved.length(), 2u);
  EXPECT_EQ(b.length(), 0u);
  EXPECT_EQ(b.data(), nullptr);
  moved.assign(bytes + 1, 3);
  EXPECT_EQ(moved[0], 2);
  moved.release();
  EXPECT_EQ(moved.length(), 0u);
  ByteBuffer zeroed(16);
  EXPECT_EQ(zeroed[15], 0);
}

}  // namespace
}  // namespace kv
