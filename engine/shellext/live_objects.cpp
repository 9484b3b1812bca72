/*
 * Process-wide atomic count of live factories and handlers, moved by their constructors and
 * destructors.
 */
#include "engine/shellext/live_objects.h"

#include <atomic>

namespace kv::shellext {

namespace {
std::atomic<long> liveObjects{0};
}  // namespace

long liveObjectCount() { return liveObjects.load(); }
void objectCreated() { ++liveObjects; }
void objectDestroyed() { --liveObjects; }

}  // namespace kv::shellext
