#pragma once

namespace kv::cli {

// Ctrl-C is the progress window's Cancel, and so are SIGTERM and SIGHUP:
// the handler only notes it, and whoever waits (the terminal host's event
// pump, a prompt) acts on it, so the file in work is abandoned as Cancel
// abandons it and no temporary file is left behind.
void installInterruptHandler();
bool interrupted();
// What stopped the command, for its messages: "Ctrl-C", "SIGTERM" or
// "SIGHUP" (the first that came).
const char* interruptName();

}  // namespace kv::cli
