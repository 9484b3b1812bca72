#pragma once

#include <string>

#include "platform/com/com_types.h"

namespace kv::shell {

// A context-menu handler's server library, found through the classes hive
// as a file manager finds it (handler name -> class identifier -> the
// class's InProcServer32 path) and loaded with dlopen. The library stays
// loaded for the life of the process: a library that made a Qt application
// cannot be unloaded safely.
struct HandlerLibrary {
  std::string handlerName;
  std::string classIdText;  // "{...}"
  com::CLSID classId;
  std::string modulePath;
  com::DllGetClassObjectFunction getClassObject = nullptr;
  com::DllCanUnloadNowFunction canUnloadNow = nullptr;
};

// Returns 0 with `library` filled, or 1 with `message` saying which entry
// is missing or why the library did not load.
int loadHandlerLibrary(const std::string& handlerName, HandlerLibrary& library, std::string& message);

}  // namespace kv::shell
