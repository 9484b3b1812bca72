#pragma once

namespace kv {

class Host;

// The process runs one operation at a time: a second one started while the
// first runs (from the first one's event loop, another window or a
// context-menu call) would share its files and its progress window. The
// slot is the library's lock for that; taking it never waits.
class RunSlot {
 public:
  RunSlot();
  ~RunSlot();
  RunSlot(const RunSlot&) = delete;
  RunSlot& operator=(const RunSlot&) = delete;

  // Whether this object holds the slot; false when another run held it.
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// What a second operation is told.
inline constexpr const char* kOperationRunning =
    "Another operation is running in Korvessan. Wait until it ends, or cancel it, and try again.";

// Whether a run may go on: true when `slot` holds the process's slot;
// otherwise the person is told that another operation runs.
bool acceptRun(const RunSlot& slot, Host& host);

}  // namespace kv
