/*
 * A process-wide atomic flag is taken by compare-exchange on construction and released only by its
 * taker. This lets acceptRun refuse a second concurrent run with a message.
 */
#include "engine/ops/run_slot.h"

#include <atomic>

#include "engine/job/host.h"

namespace kv {

namespace {
std::atomic<bool> slotTaken{false};
}  // namespace

RunSlot::RunSlot() {
  bool expected = false;
  held_ = slotTaken.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

RunSlot::~RunSlot() {
  if (held_) slotTaken.store(false, std::memory_order_release);
}

bool acceptRun(const RunSlot& slot, Host& host) {
  if (slot.held()) return true;
  host.messageBox(kOperationRunning, "Korvessan", MessageButtons::Ok, MessageIcon::Information, 0);
  return false;
}

}  // namespace kv
