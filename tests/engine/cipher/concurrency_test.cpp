// Transforms keep their key schedules per call, so two may run at once on
// two threads and give the same outputs as one after the other. Run under
// the thread sanitizer this also checks the progress fields' locking.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "support/hex.h"
#include "support/transform_harness.h"

namespace kv {
namespace {

using test::Bytes;

TEST(Concurrency, TwoThreadsTransformAtOnce) {
  struct Job {
    uint8_t method;
    Bytes key, iv, plain, expected;
  };
  std::vector<Job> jobs;
  for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
    Job job{method,
            test::randomBytes(keyLengthOf(cipherOf(method)), method),
            test::randomBytes(8, 30 + method),
            test::randomBytes(8 * 1500 + 3, 60 + method),
            {}};
    job.expected = test::encryptWith(method, job.key, job.iv, job.plain);
    jobs.push_back(std::move(job));
  }
  auto worker = [&jobs](int offset, std::vector<int>& failures) {
    for (int round = 0; round < 3; ++round) {
      for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[(i + offset) % jobs.size()];
        if (test::encryptWith(job.method, job.key, job.iv, job.plain) != job.expected)
          failures.push_back(job.method);
      }
    }
  };
  std::vector<int> failuresA, failuresB;
  std::thread a(worker, 0, std::ref(failuresA));
  std::thread b(worker, 7, std::ref(failuresB));
  a.join();
  b.join();
  EXPECT_TRUE(failuresA.empty());
  EXPECT_TRUE(failuresB.empty());
}

}  // namespace
}  // namespace kv
