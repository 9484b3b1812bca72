/*
 * Resolves a context-menu handler name to a loaded library through the classes hive. It reads the
 * handler key's default value for a class identifier, then that class's server path, then dlopens
 * the path and looks up the two exported entry points. Each failure returns 1 with a message
 * naming the hive file. The record is reset first, so a failed call keeps nothing from an earlier
 * one.
 */
#include "shell/client/handler_library.h"

#include <dlfcn.h>

#include "platform/com/shell_keys.h"
#include "platform/registry.h"

namespace kv::shell {

namespace {

// The default string value of a classes-hive key; false when there is none.
bool defaultString(const std::string& key, std::string& text) {
  RegValue value;
  // A missing value and a value that is not a string both count as absent.
  if (registryGetValue(Hive::ClassesRoot, key, "", value) != RegStatus::Ok || value.type != RegType::String)
    return false;
  text.assign(value.data.begin(), value.data.end());
  // An empty value also counts as absent, which lets callers read the first character safely.
  return !text.empty();
}

}  // namespace

int loadHandlerLibrary(const std::string& handlerName, HandlerLibrary& library, std::string& message) {
  library = HandlerLibrary{};
  library.handlerName = handlerName;
  const std::string hive = hiveFilePath(Hive::ClassesRoot);
  const std::string handlerKey = com::contextMenuHandlerKey(handlerName);
  if (!defaultString(handlerKey, library.classIdText)) {
    message = "No context-menu handler named \"" + handlerName + "\" is registered in " + hive + ".";
    return 1;
  }
  const auto classId = com::guidFromString(library.classIdText);
  if (!classId) {
    message = "The handler \"" + handlerName + "\" names no valid class (\"" + library.classIdText +
              "\") in " + hive + ".";
    return 1;
  }
  library.classId = *classId;
  // The identifier is rewritten from the parsed value, so the next key is built from
  // guidToString's spelling rather than the registry text.
  library.classIdText = com::guidToString(*classId);
  if (!defaultString(com::inProcServerKey(library.classIdText), library.modulePath)) {
    message = "The class " + library.classIdText + " of the handler \"" + handlerName +
              "\" has no library in " + hive + ".";
    return 1;
  }
  // front() cannot fail here because empty paths were rejected above. A path not starting with '/'
  // is refused, so dlopen never resolves it through search paths or the working directory.
  if (library.modulePath.front() != '/') {
    message = "The library of the handler \"" + handlerName + "\" is not a full path: " + library.modulePath;
    return 1;
  }
  // RTLD_NOW resolves every symbol now, so unresolved dependencies fail here rather than at the
  // first call. RTLD_LOCAL keeps the library's symbols out of later lookups.
  void* handle = ::dlopen(library.modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    message = "Cannot load " + library.modulePath + ": " + (reason != nullptr ? reason : "unknown error");
    return 1;
  }
  library.getClassObject =
      reinterpret_cast<com::DllGetClassObjectFunction>(::dlsym(handle, "DllGetClassObject"));
  library.canUnloadNow = reinterpret_cast<com::DllCanUnloadNowFunction>(::dlsym(handle, "DllCanUnloadNow"));
  // Both entry points are required.
  if (library.getClassObject == nullptr || library.canUnloadNow == nullptr) {
    message =
        library.modulePath + " is not a handler library: it has no DllGetClassObject or DllCanUnloadNow.";
    return 1;
  }
  return 0;
}

}  // namespace kv::shell
