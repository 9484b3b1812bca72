#pragma once

#include <optional>

namespace kv::app {

// The program's start once the application object exists: with a file named
// in `argv[1]`, decrypts it with a passphrase through the engine library,
// tells what it wrote (a desktop notice, else a line on standard output) and
// ends without a window; otherwise opens a new main window with the splash
// over it and runs until the window is closed. Returns the exit status.
int startProgram(int argc, char** argv);

// --help and --version: printed on standard output, with the exit status;
// nothing for any other command line. Needs no application object (and so
// no display).
std::optional<int> answerWithoutWindow(int argc, char** argv);

}  // namespace kv::app
