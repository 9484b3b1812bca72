#pragma once

#include <functional>
#include <memory>

#include "engine/job/host.h"

namespace kv::shellext {

// Makes the host through which a handler's command shows its dialogs and
// progress window; null when none can be made (the command then does
// nothing). The library with windows makes a Qt host; tests hand out a
// scripted one they keep.
using HostMaker = std::function<std::shared_ptr<Host>()>;

}  // namespace kv::shellext
