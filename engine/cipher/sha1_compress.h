#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// The SHA-1 compression function on one 64-byte block: the state's five
// words are updated in place.
void sha1CompressPortable(uint32_t* state, const uint8_t* block);
void sha1CompressPortable(uint32_t* state, const uint8_t* blocks, size_t count);
// The same with the processor's SHA extensions, over `count` consecutive
// blocks; only where sha1HasShaExtensions() says they exist.
void sha1CompressShaNi(uint32_t* state, const uint8_t* blocks, size_t count);
bool sha1HasShaExtensions();

// The fastest of the two this processor runs.
void sha1Compress(uint32_t* state, const uint8_t* blocks, size_t count);

}  // namespace kv
