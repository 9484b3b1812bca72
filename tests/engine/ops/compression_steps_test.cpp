// The steps an encryption runs before the body when it compresses: the
// compressibility scan and the compression read the whole source, so they
// move the percent and see Cancel as they go.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/job/file_task.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/ops/compression.h"
#include "engine/ops/worker.h"
#include "platform/atomic_file.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::Bytes;

constexpr uint8_t kAlways = 1, kAuto = 2;
constexpr size_t kSourceSize = 2u << 20;
constexpr uint32_t kPieces = kSourceSize / StageProgress::kPiece;

// Words and line breaks: text whose byte spread the scan calls compressible.
Bytes compressibleText(size_t size) {
  static const char* const kWords[] = {"the ", "file ", "is ", "encrypted ", "and ", "kept ", "\n"};
  std::mt19937 random(7);
  Bytes text;
  while (text.size() < size) {
    for (const char* c = kWords[random() % std::size(kWords)]; *c != '\0'; ++c) text.push_back(*c);
  }
  text.resize(size);
  return text;
}

int32_t percentOf(FileTask& task) {
  std::lock_guard<std::mutex> guard(task.run.EngineLock);
  return task.percent;
}

class CompressionSteps : public testing::Test {
 protected:
  void SetUp() override {
    source = dir.file("notes.txt");
    test::writeFile(source, content);
  }

  // Encrypts the source with the given "Compress" setting, no wipe.
  RunReport encrypt(test::ScriptedHost& host, uint8_t compress, std::function<void(FileTask&)> onStagePoint) {
    JobSettings job(2);
    job.onStagePoint = std::move(onStagePoint);
    job.compressOverride = compress;
    job.wipeOverride = 0;
    job.outputDir = directoryPart(source);
    job.outputName = "notes.kvp";
    KeyMaterial keys;
    const std::string passphrase = "correct horse";
    keys.passphrase.assign(reinterpret_cast<const uint8_t*>(passphrase.data()),
                           static_cast<uint32_t>(passphrase.size()));
    RunReport report;
    runJob(host, {source}, EncryptWithPassword, 0x99, job, keys, &report);
    return report;
  }

  test::TempDir dir;
  test::ScopedConfigHome config;
  const Bytes content = compressibleText(kSourceSize);
  std::string source;
};

// Cancel pressed at a point of the scan or of the compression stops the
// file there: no further point is reached, nothing is written and the
// source stays as it was.
TEST_F(CompressionSteps, CancelStopsTheScanAndTheCompression) {
  const struct {
    const char* name;
    uint8_t compress;
    uint32_t cancelAt;  // 1-based point
  } cases[] = {
      {"during the scan", kAuto, 2},
      {"during the compression", kAlways, 2},
      {"during the compression after the scan", kAuto, kPieces + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedHost host;
    uint32_t points = 0;
    const RunReport report = encrypt(host, c.compress, [&](FileTask& task) {
      if (++points != c.cancelAt) return;
      host.pressCancel();
      // The window passes the press on to the task at its next poll.
      while (!cancelRequested(task)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_EQ(report.results[0].status, FileStatus::Cancelled);
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(points, c.cancelAt);
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"notes.txt"});
    EXPECT_TRUE(test::readFile(source) == content);
  }
}

// The percent moves during the scan and the compression, never back, and
// the body's encryption goes on from where they left it.
TEST_F(CompressionSteps, PercentRisesBeforeTheBodyAndNeverFalls) {
  for (const uint8_t compress : {kAuto, kAlways}) {
    SCOPED_TRACE(int(compress));
    test::ScriptedHost host;
    std::vector<int32_t> atPoints;
    const RunReport report =
        encrypt(host, compress, [&](FileTask& task) { atPoints.push_back(percentOf(task)); });
    ASSERT_EQ(report.results.size(), 1u);
    ASSERT_EQ(report.results[0].status, FileStatus::Done);
    ASSERT_EQ(atPoints.size(), compress == kAuto ? 2 * kPieces : kPieces);
    EXPECT_GT(atPoints.front(), 0);
    EXPECT_TRUE(std::is_sorted(atPoints.begin(), atPoints.end()));
    const std::vector<int32_t> shown = host.progress().percentHistory;
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    std::remove(dir.file("notes.kvp").c_str());
  }
}

}  // namespace
}  // namespace kv
