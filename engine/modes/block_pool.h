#pragma once

#include <cstdint>
#include <functional>

namespace kv {

// Splits `count` independent items over the machine's cores: body(first,
// last) runs on [0, count) cut into at most one part per core, one part on
// the calling thread and the others on a small process-wide set of
// threads started on first use. Parts are never smaller than `minPart`
// items, so small counts stay on the calling thread. When another call
// holds the threads (two transforms at once), this one runs on its caller
// alone. Returns when every part is done.
void parallelParts(uint32_t count, uint32_t minPart, const std::function<void(uint32_t, uint32_t)>& body);

// How many parts parallelParts may cut (the cores, at most 8).
uint32_t parallelWidth();

}  // namespace kv
