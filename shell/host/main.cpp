// korvessan-shell: what a file manager's menu item runs. It does what the
// desktop's shell does with a context-menu handler: finds the handler's
// library through the registry, loads it, hands it the selected files,
// builds its menu and runs the chosen command.
//
//   korvessan-shell --handler NAME --command N [--] FILE...
//   korvessan-shell --handler NAME --list [FILE...]
//
// Relative names count from the current folder (some file managers pass
// names, not paths). --list prints the handler's menu: the title, then one
// line per entry, "N<TAB>text" for a command and "-" for a separator.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/client/handler_library.h"
#include "shell/client/handler_session.h"
#include "shell/host/error_box.h"

namespace {

constexpr int kUsageStatus = 2;

struct Arguments {
  std::string handler;
  int command = -1;
  bool list = false;
  std::vector<std::string> files;
};

void printUsage() {
  std::fputs(
      "usage: korvessan-shell --handler NAME --command N [--] FILE...\n"
      "       korvessan-shell --handler NAME --list [FILE...]\n",
      stderr);
}

bool parseCommand(const char* text, int& command) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 0xFFFF) return false;
  command = static_cast<int>(value);
  return true;
}

bool parseArguments(int argc, char** argv, Arguments& arguments) {
  int at = 1;
  for (; at < argc; ++at) {
    const std::string arg = argv[at];
    if (arg == "--") {
      ++at;
      break;
    }
    if (arg == "--handler" && at + 1 < argc) {
      arguments.handler = argv[++at];
    } else if (arg == "--command" && at + 1 < argc) {
      if (!parseCommand(argv[++at], arguments.command)) return false;
    } else if (arg == "--list") {
      arguments.list = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return false;
    } else {
      break;
    }
  }
  for (; at < argc; ++at) arguments.files.emplace_back(argv[at]);
  if (arguments.handler.empty() || arguments.list == (arguments.command >= 0)) return false;
  return arguments.list || !arguments.files.empty();
}

// Full paths, without resolving links: the file the person chose is the
// one the command gets.
bool makeAbsolute(std::vector<std::string>& files, std::string& message) {
  for (std::string& file : files) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(file, error);
    if (error) {
      message = "Cannot find the full path of " + file + ": " + error.message();
      return false;
    }
    file = path.string();
  }
  return true;
}

void printMenu(const kv::shell::HandlerMenu& menu) {
  std::printf("%s\n", menu.title.c_str());
  for (const auto& entry : menu.entries) {
    if (entry.separator)
      std::printf("-\n");
    else
      std::printf("%d\t%s\n", entry.commandOffset, entry.text.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!parseArguments(argc, argv, arguments)) {
    printUsage();
    return kUsageStatus;
  }
  std::string message;
  if (!makeAbsolute(arguments.files, message)) {
    kv::shell::reportError(message);
    return 1;
  }
  kv::shell::HandlerLibrary library;
  if (kv::shell::loadHandlerLibrary(arguments.handler, library, message) != 0) {
    kv::shell::reportError(message);
    return 1;
  }
  int status = 0;
  {
    kv::shell::HandlerSession session;
    if (session.start(library, arguments.files, message) != 0) {
      status = 1;
    } else if (arguments.list) {
      kv::shell::HandlerMenu menu;
      status = session.readMenu(menu, message);
      if (status == 0) printMenu(menu);
    } else {
      // No window of the file manager is known here: the handler's windows
      // stand on their own.
      status = session.invoke(arguments.command, 0, message);
    }
  }
  if (status != 0) kv::shell::reportError(message);
  // Ask, as a shell does, whether the library could go; it stays loaded
  // until the process ends either way.
  library.canUnloadNow();
  return status;
}
