#pragma once

#include <cstdint>

namespace kv {

// A window of the host, as an opaque identifier; 0 is "no window".
using WindowRef = std::uintptr_t;

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Information, Warning, Error };
enum class MessageAnswer { Ok, Yes, No };

}  // namespace kv
