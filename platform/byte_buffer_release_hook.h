#pragma once

#include <cstdint>

namespace kv {

// Sees every ByteBuffer block as it is released, with its whole capacity,
// after clearing and just before it is freed or unmapped (blocks of a
// megabyte and more are not cleared first), on whichever thread releases
// it. The declaration is weak and the program itself defines it nowhere:
// in the product its address is null and ByteBuffer calls nothing. A test
// program that defines it (the memory-hygiene test, to prove that secrets
// are gone) gets every call; it must not release a ByteBuffer itself.
[[gnu::weak]] void onByteBufferRelease(const uint8_t* data, uint32_t capacity);

}  // namespace kv
