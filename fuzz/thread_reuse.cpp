#include "thread_reuse.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <vector>

// The sanitizer runtime's own entry points (its thread bookkeeping must see
// every real thread); absent without AddressSanitizer.
extern "C" {
__attribute__((weak)) int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                                                       void*);
__attribute__((weak)) int __interceptor_pthread_join(pthread_t, void**);
__attribute__((weak)) int __interceptor_pthread_detach(pthread_t);
}

namespace kv::fuzz {

namespace {

using StartRoutine = void* (*)(void*);
using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, StartRoutine, void*);
using JoinFunction = int (*)(pthread_t, void**);
using DetachFunction = int (*)(pthread_t);

// The next definition after this program's: the sanitizer's when there is
// one, otherwise the C library's.
template <class Function>
Function nextDefinition(Function interceptor, const char* name) {
  if (interceptor != nullptr) return interceptor;
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int realCreate(pthread_t* thread, const pthread_attr_t* attr, StartRoutine start, void* arg) {
  static const CreateFunction create = nextDefinition(&__interceptor_pthread_create, "pthread_create");
  return create(thread, attr, start, arg);
}
int realJoin(pthread_t thread, void** result) {
  static const JoinFunction join = nextDefinition(&__interceptor_pthread_join, "pthread_join");
  return join(thread, result);
}
int realDetach(pthread_t thread) {
  static const DetachFunction detach = nextDefinition(&__interceptor_pthread_detach, "pthread_detach");
  return detach(thread);
}

enum class SlotState { Idle, Running, Finished };

// One pool thread and the function it runs. Everything is guarded by
// poolLock.
struct Slot {
  pthread_t id{};
  StartRoutine start = nullptr;
  void* arg = nullptr;
  void* result = nullptr;
  SlotState state = SlotState::Idle;
  bool detached = false;
  std::condition_variable work;      // the pool thread waits for Running
  std::condition_variable finished;  // a joiner waits for Finished
};

std::mutex poolLock;
std::vector<Slot*> slots;  // the pool threads live until the process ends
std::atomic<int> reuseScopes{0};

// The conditions are notified after poolLock is released, so that the
// woken thread does not wait for it at once; the waits check their state.
void* slotMain(void* arg) {
  Slot& slot = *static_cast<Slot*>(arg);
  for (;;) {
    StartRoutine start;
    void* startArg;
    {
      std::unique_lock<std::mutex> lock(poolLock);
      slot.work.wait(lock, [&slot] { return slot.state == SlotState::Running; });
      start = slot.start;
      startArg = slot.arg;
    }
    void* const result = start(startArg);
    {
      std::lock_guard<std::mutex> guard(poolLock);
      slot.result = result;
      slot.state = slot.detached ? SlotState::Idle : SlotState::Finished;
      slot.detached = false;
    }
    slot.finished.notify_all();
  }
}

// The slot whose thread was handed out as `thread`, or nullptr.
Slot* slotOf(pthread_t thread) {
  for (Slot* slot : slots)
    if (::pthread_equal(slot->id, thread) != 0) return slot;
  return nullptr;
}

}  // namespace

ThreadReuse::ThreadReuse() { reuseScopes.fetch_add(1); }
ThreadReuse::~ThreadReuse() { reuseScopes.fetch_sub(1); }

}  // namespace kv::fuzz

using namespace kv::fuzz;

// These replace the C library's (and the sanitizer's) functions in the
// whole process, so every std::thread comes through here.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
  if (attr != nullptr || reuseScopes.load() == 0) return realCreate(thread, attr, start, arg);
  Slot* slot = nullptr;
  {
    std::lock_guard<std::mutex> guard(poolLock);
    for (Slot* candidate : slots)
      if (candidate->state == SlotState::Idle) slot = candidate;
    const bool fresh = slot == nullptr;
    if (fresh) slot = new Slot;
    slot->start = start;
    slot->arg = arg;
    slot->result = nullptr;
    slot->detached = false;
    slot->state = SlotState::Running;
    if (fresh) {
      // The new thread starts by waiting for poolLock, held here.
      const int err = realCreate(&slot->id, nullptr, slotMain, slot);
      if (err != 0) {
        delete slot;
        return err;
      }
      slots.push_back(slot);
    }
    *thread = slot->id;
  }
  slot->work.notify_one();
  return 0;
}

extern "C" int pthread_join(pthread_t thread, void** result) {
  {
    std::unique_lock<std::mutex> lock(poolLock);
    if (Slot* slot = slotOf(thread)) {
      if (slot->state == SlotState::Idle || slot->detached) return EINVAL;  // joined or detached already
      slot->finished.wait(lock, [slot] { return slot->state == SlotState::Finished; });
      if (result != nullptr) *result = slot->result;
      slot->state = SlotState::Idle;
      return 0;
    }
  }
  return realJoin(thread, result);
}

extern "C" int pthread_detach(pthread_t thread) noexcept {
  {
    std::lock_guard<std::mutex> guard(poolLock);
    if (Slot* slot = slotOf(thread)) {
      if (slot->state == SlotState::Idle || slot->detached) return EINVAL;
      if (slot->state == SlotState::Finished) {
        slot->state = SlotState::Idle;
      } else {
        slot->detached = true;
      }
      return 0;
    }
  }
  return realDetach(thread);
}
