#pragma once

#include <string.h>
#include <cstddef>

namespace kv {

// Overwrites memory that held secrets; unlike memset, the compiler may not
// drop it because the memory is about to be freed.
inline void secureZero(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) explicit_bzero(data, size);
}

// Clears a trivially copyable object (key schedules, work blocks).
template <class T>
inline void secureZeroObject(T& object) noexcept {
  secureZero(&object, sizeof(T));
}

}  // namespace kv
