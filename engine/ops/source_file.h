#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_buffer.h"

namespace kv {

enum class SourceRead { Ok, CannotOpen, TooLarge, OutOfMemory, ReadError };

// Reads a whole regular file into `buffer`, with `spare` bytes of extra
// capacity for the cipher's padding. Files longer than `maxLength` are
// refused before anything is allocated.
SourceRead readWholeFile(const std::string& path, ByteBuffer& buffer, uint64_t maxLength, uint32_t spare);

}  // namespace kv
