#pragma once

namespace kv::shellext {

// How many factories and handlers of this library are alive. The library
// may be unloaded only when none is.
long liveObjectCount();
void objectCreated();
void objectDestroyed();

}  // namespace kv::shellext
