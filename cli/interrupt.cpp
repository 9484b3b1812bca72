#include "cli/interrupt.h"

#include <signal.h>

#include <atomic>

namespace kv::cli {

namespace {

std::atomic<int> interruptSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal is noted from a signal handler");

void onInterrupt(int number) {
  int none = 0;
  interruptSignal.compare_exchange_strong(none, number);
}

}  // namespace

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a prompt waiting for a line wakes up and sees the flag.
  action.sa_flags = 0;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
}

bool interrupted() { return interruptSignal.load() != 0; }

const char* interruptName() {
  switch (interruptSignal.load()) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "Ctrl-C";
  }
}

}  // namespace kv::cli
