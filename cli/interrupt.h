#pragma once

namespace kv::cli {

// Ctrl-C is the progress window's Cancel: the handler only notes it, and
// whoever waits (the terminal host's event pump, a prompt) acts on it.
void installInterruptHandler();
bool interrupted();

}  // namespace kv::cli
