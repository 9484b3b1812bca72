#pragma once

namespace kv::fuzz {

// While one of these is alive, the threads the engine starts (std::thread
// and std::jthread, which call pthread_create without attributes) run on
// parked threads of a small pool instead of new ones: pthread_create hands
// the function to an idle pool thread, and pthread_join waits until it has
// returned. The engine's code, its concurrency and its joins stay as they
// are; only the thread's birth and death are saved. Under AddressSanitizer
// those cost about a millisecond each (the runtime maps and unmaps the
// thread's fake stack and bookkeeping, and the unmaps flush the TLB), and
// a decrypt input starts two threads, so without the pool they outweigh
// everything else the input does.
//
// Meant for the fuzz targets only: a pooled thread keeps its thread-local
// state from one use to the next (the engine has none), and a child made
// by fork would have no pool threads. Threads started with attributes, or
// while no ThreadReuse is alive, are real threads.
class ThreadReuse {
 public:
  ThreadReuse();
  ~ThreadReuse();
  ThreadReuse(const ThreadReuse&) = delete;
  ThreadReuse& operator=(const ThreadReuse&) = delete;
};

}  // namespace kv::fuzz
