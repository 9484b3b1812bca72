#pragma once

#include <string>

#include "platform/com/com_types.h"

namespace kv::shellext {

// Writes the entries that make a file manager's shell host load the
// handler from `modulePath` for every file: the class with its module and
// threading model, the handler under "*\shellex\ContextMenuHandlers", and
// the class in the machine's list of approved extensions. Registering
// again rewrites the same entries. SELFREG_E_CLASS at the first entry that
// cannot be written (those before it stay).
com::HRESULT registerServer(const std::string& modulePath);

// Removes those entries. SELFREG_E_CLASS at the first key that cannot be
// removed, so also when the handler is not registered (nothing is removed
// then). The approved-list value is removed without reporting.
com::HRESULT unregisterServer();

}  // namespace kv::shellext
