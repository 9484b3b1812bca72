#pragma once

#include <cstdint>

namespace kv {

// A window of the host, as an opaque identifier; 0 is "no window".
using WindowRef = std::uintptr_t;

// YesNoDefaultNo: a question whose Yes destroys something; Enter alone
// answers No.
enum class MessageButtons { Ok, YesNo, YesNoDefaultNo };
enum class MessageIcon { None, Information, Warning, Error };
enum class MessageAnswer { Ok, Yes, No };

}  // namespace kv
