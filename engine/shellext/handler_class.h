#pragma once

#include "platform/com/com_types.h"

namespace kv::shellext {

// The one class the library's server hands out: the context-menu handler.
inline constexpr com::CLSID kHandlerClassId = {
    0x6F45BB01, 0x537B, 0x11D3, {0xA2, 0xA6, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// The handler's name in the registry and the title of its submenu.
inline constexpr const char* kHandlerName = "Korvessan";

}  // namespace kv::shellext
