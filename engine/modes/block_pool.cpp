#include "engine/modes/block_pool.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {

namespace {

// The helper threads and the one job they share. A job is posted by the
// caller that holds `busy`; each helper takes the part of its own index.
class Pool {
 public:
  explicit Pool(uint32_t helpers) {
    threads_.reserve(helpers);
    for (uint32_t i = 0; i < helpers; ++i) threads_.emplace_back([this, i] { serve(i + 1); });
  }
  // Joined before the code they run goes away (process exit, or the
  // unloading of a library that holds the engine).
  ~Pool() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  uint32_t width() const { return static_cast<uint32_t>(threads_.size()) + 1; }

  // Runs parts 1..parts-1 on the helpers and part 0 here.
  void run(uint32_t parts, const std::function<void(uint32_t)>& part) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      job_ = &part;
      parts_ = parts;
      pending_ = parts - 1;
      ++generation_;
    }
    wake_.notify_all();
    part(0);
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
  }

  std::mutex busy;

 private:
  void serve(uint32_t index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (index >= parts_) continue;
      const std::function<void(uint32_t)>* job = job_;
      lock.unlock();
      (*job)(index);
      lock.lock();
      if (--pending_ == 0) finished_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  std::vector<std::thread> threads_;
  const std::function<void(uint32_t)>* job_ = nullptr;
  uint32_t parts_ = 0, pending_ = 0;
  uint64_t generation_ = 0;
  bool stopping_ = false;
};

// The process's pool, made on first use. A child made by fork has none of
// its parent's threads: the child forgets the parent's pool (leaving it
// untouched, as its threads' state is unknown) and makes its own on demand.
std::mutex poolMutex;
Pool* currentPool = nullptr;

void forgetPoolInChild() { currentPool = nullptr; }

// Joins the threads at process exit and when a library holding the engine
// is unloaded, before their code goes away.
struct PoolOwner {
  ~PoolOwner() {
    std::lock_guard<std::mutex> guard(poolMutex);
    delete currentPool;
    currentPool = nullptr;
  }
} poolOwner;

Pool& pool() {
  std::lock_guard<std::mutex> guard(poolMutex);
  if (currentPool == nullptr) {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, forgetPoolInChild); });
    currentPool = new Pool(std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1);
  }
  return *currentPool;
}

}  // namespace

uint32_t parallelWidth() { return pool().width(); }

void parallelParts(uint32_t count, uint32_t minPart, const std::function<void(uint32_t, uint32_t)>& body) {
  const uint32_t most = count / std::max(minPart, 1u);
  if (most <= 1) {  // too little to share: the threads are not even started
    if (count != 0) body(0, count);
    return;
  }
  const uint32_t wanted = std::min<uint32_t>(parallelWidth(), most);
  Pool& p = pool();
  std::unique_lock<std::mutex> owner(p.busy, std::try_to_lock);
  if (wanted <= 1 || !owner.owns_lock()) {
    if (count != 0) body(0, count);
    return;
  }
  // Equal parts; the first ones take the remainder.
  const uint32_t base = count / wanted, extra = count % wanted;
  auto bounds = [&](uint32_t i) { return i * base + std::min(i, extra); };
  p.run(wanted, [&](uint32_t i) { body(bounds(i), bounds(i + 1)); });
}

}  // namespace kv
