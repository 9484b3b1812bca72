#include "cli/interrupt.h"

#include <signal.h>

#include <atomic>

namespace kv::cli {

namespace {

std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void onInterrupt(int) { interruptFlag.store(true); }

}  // namespace

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a prompt waiting for a line wakes up and sees the flag.
  action.sa_flags = 0;
  ::sigaction(SIGINT, &action, nullptr);
}

bool interrupted() { return interruptFlag.load(); }

}  // namespace kv::cli
