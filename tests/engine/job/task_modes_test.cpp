// A file's task seen by the transforms: its key material as the key and
// IV, the task itself as the progress sink.

#include <gtest/gtest.h>

#include <memory>

#include "engine/job/file_task.h"
#include "engine/job/key_material.h"
#include "engine/job/task_modes.h"
#include "engine/modes/mode_stream.h"
#include "support/hex.h"

namespace kv {
namespace {

using test::Bytes;

TEST(TaskModes, ProgressWritesThePercentAndReadsTheCancelFlag) {
  RunContext run;
  FileTask task(run);
  TaskProgress progress(task);
  progress.setPercent(42);
  EXPECT_EQ(task.percent, 42);
  EXPECT_FALSE(progress.cancelRequested());
  task.cancel = 1;
  EXPECT_TRUE(progress.cancelRequested());
}

TEST(TaskModes, KeyAndIvAreTheKeyMaterialsBytes) {
  KeyMaterial keys;
  const Bytes key = test::randomBytes(16, 1), iv = test::randomBytes(8, 2);
  keys.key.assign(key.data(), static_cast<uint32_t>(key.size()));
  keys.iv.assign(iv.data(), static_cast<uint32_t>(iv.size()));
  const ModeKey modeKey = modeKeyOf(keys);
  EXPECT_EQ(modeKey.key.data(), keys.key.data());
  EXPECT_EQ(Bytes(modeKey.key.begin(), modeKey.key.end()), key);
  EXPECT_EQ(modeKey.iv.data(), keys.iv.data());
  EXPECT_EQ(Bytes(modeKey.iv.begin(), modeKey.iv.end()), iv);
}

// A stream fed from a task reports into it and stops at its Cancel flag.
TEST(TaskModes, AStreamReportsIntoTheTask) {
  KeyMaterial keys;
  const Bytes key = test::randomBytes(16, 3), iv = test::randomBytes(8, 4);
  keys.key.assign(key.data(), static_cast<uint32_t>(key.size()));
  keys.iv.assign(iv.data(), static_cast<uint32_t>(iv.size()));
  const uint32_t blocks = 5000;  // Blowfish CBC: reports at r = 4000, ..., 1000
  const Bytes input = test::randomBytes(8 * blocks, 5);
  Bytes out(input.size());
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "whole");
    RunContext run;
    run.keyMaterial = &keys;
    FileTask task(run);
    task.cancel = cancel ? 1 : 0;
    task.percent = -1;
    TaskProgress progress(task);
    const std::unique_ptr<ModeStream> stream = makeEncryptStream(2, modeKeyOf(keys), progress, blocks);
    EXPECT_EQ(stream->process(input.data(), out.data(), blocks), cancel ? 1 : 0);
    EXPECT_EQ(task.percent, cancel ? 20 : 80);
  }
}

}  // namespace
}  // namespace kv
