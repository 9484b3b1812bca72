// korvessan-register: registers a handler library's server, as the
// system's server registration tool does, by loading the library and
// calling its DllRegisterServer (with -u, DllUnregisterServer).
//
//   korvessan-register [-u] [--desktop] [--handler NAME] LIBRARY
//
// --desktop also writes (with -u: first removes) the handler's menu for the
// user's file managers; each file manager is written on its own, and one
// that fails is reported as "NAME: REASON" without keeping the others from
// their menus. The menu is read from the handler itself, loaded
// through the registry as the shell host will load it, and each item runs
// the shell host that lies beside this tool.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/com/com_types.h"
#include "shell/client/handler_library.h"
#include "shell/client/handler_session.h"
#include "shell/file_manager_menus/file_manager_menus.h"

namespace {

using namespace kv::com;

constexpr int kUsageStatus = 2;
constexpr const char* kDefaultHandler = "Korvessan";
constexpr const char* kShellHostName = "korvessan-shell";

struct Arguments {
  bool unregister = false;
  bool desktop = false;
  std::string handler = kDefaultHandler;
  std::string library;
};

bool parseArguments(int argc, char** argv, Arguments& arguments) {
  for (int at = 1; at < argc; ++at) {
    const std::string arg = argv[at];
    if (arg == "-u" || arg == "--unregister") {
      arguments.unregister = true;
    } else if (arg == "--desktop") {
      arguments.desktop = true;
    } else if (arg == "--handler" && at + 1 < argc) {
      arguments.handler = argv[++at];
    } else if (arg == "--" && at + 2 == argc) {
      arguments.library = argv[++at];
    } else if (!arg.empty() && arg[0] != '-' && arguments.library.empty()) {
      arguments.library = arg;
    } else {
      return false;
    }
  }
  return !arguments.library.empty() && !arguments.handler.empty();
}

// Prints each line of `message` (one per file manager that failed).
int fail(const std::string& message) {
  size_t at = 0;
  do {
    const size_t end = message.find('\n', at);
    std::fprintf(stderr, "korvessan-register: %s\n", message.substr(at, end - at).c_str());
    at = end == std::string::npos ? end : end + 1;
  } while (at != std::string::npos);
  return 1;
}

// The shell host beside this program; empty when it is not there.
std::string shellHostPath() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::string host = (self.parent_path() / kShellHostName).string();
  return ::access(host.c_str(), X_OK) == 0 ? host : std::string();
}

// Calls the library's registration entry `entry`.
int callEntry(const std::string& library, const char* entry) {
  struct stat st;
  if (::stat(library.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return fail(library + ": no such library file.");
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return fail("Cannot load " + library + ": " + (reason != nullptr ? reason : "unknown error"));
  }
  auto function = reinterpret_cast<DllRegisterServerFunction>(::dlsym(handle, entry));
  if (function == nullptr) return fail(library + " has no entry point " + entry + ".");
  const HRESULT result = function();
  if (FAILED(result))
    return fail(std::string(entry) + " in " + library + " failed (" + kv::shell::resultText(result) + ").");
  std::printf("%s in %s succeeded.\n", entry, library.c_str());
  return 0;
}

int installMenus(const Arguments& arguments) {
  const std::string host = shellHostPath();
  if (host.empty())
    return fail(std::string("The shell host ") + kShellHostName + " is not beside this program.");
  kv::shell::DesktopFolders folders;
  if (!kv::shell::DesktopFolders::fromEnvironment(folders))
    return fail("Neither XDG_DATA_HOME, XDG_CONFIG_HOME nor HOME names a folder for the menus.");
  std::string message;
  kv::shell::HandlerLibrary library;
  if (kv::shell::loadHandlerLibrary(arguments.handler, library, message) != 0) return fail(message);
  kv::shell::HandlerMenu menu;
  {
    kv::shell::HandlerSession session;
    if (session.start(library, {}, message) != 0 || session.readMenu(menu, message) != 0)
      return fail(message);
  }
  if (kv::shell::installFileManagerMenus(menu, {host, arguments.handler}, folders, message) != 0)
    return fail(message);
  std::printf("File-manager menus written for \"%s\".\n", arguments.handler.c_str());
  return 0;
}

int removeMenus() {
  kv::shell::DesktopFolders folders;
  if (!kv::shell::DesktopFolders::fromEnvironment(folders))
    return fail("Neither XDG_DATA_HOME, XDG_CONFIG_HOME nor HOME names a folder for the menus.");
  std::string message;
  if (kv::shell::removeFileManagerMenus(folders, message) != 0) return fail(message);
  std::printf("File-manager menus removed.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!parseArguments(argc, argv, arguments)) {
    std::fputs("usage: korvessan-register [-u] [--desktop] [--handler NAME] LIBRARY\n", stderr);
    return kUsageStatus;
  }
  std::error_code error;
  const std::string library = std::filesystem::absolute(arguments.library, error).lexically_normal().string();
  if (error) return fail("Cannot find the full path of " + arguments.library + ": " + error.message());

  if (arguments.unregister) {
    if (arguments.desktop && removeMenus() != 0) return 1;
    return callEntry(library, "DllUnregisterServer");
  }
  if (callEntry(library, "DllRegisterServer") != 0) return 1;
  return arguments.desktop ? installMenus(arguments) : 0;
}
