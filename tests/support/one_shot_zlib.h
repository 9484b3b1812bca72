#pragma once

#include <cstdint>

namespace kv {
class ByteBuffer;
}

namespace kv::test {

// zlib's one-shot calls, as a reader without the streaming code would use
// them: the reference the engine's streamed compression is checked against.

// `compress` at the default level of the first `length` bytes of `source`
// into `out`, which ends up exactly `compressedLength` bytes long. Returns 0,
// or 1 when zlib failed (out is then unspecified).
int compressData(const uint8_t* source, uint32_t length, ByteBuffer& out, uint32_t& compressedLength);

// `uncompress` into `out` (set to `originalLength` bytes). Returns 0 only
// when the stream decompressed without error to exactly `originalLength`
// bytes; 1 otherwise.
int decompressData(const uint8_t* source, uint32_t length, ByteBuffer& out, uint32_t originalLength);

}  // namespace kv::test
