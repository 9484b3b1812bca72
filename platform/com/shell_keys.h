#pragma once

#include <string>

// Where the classes hive says which library serves a class and which
// handlers a file manager loads for every file.
namespace kv::com {

// "CLSID\{...}": the class's key; its default value names the class.
inline std::string classKey(const std::string& classIdText) { return "CLSID\\" + classIdText; }
// "CLSID\{...}\InProcServer32": default value = the library's full path,
// "ThreadingModel" = how it may be called.
inline std::string inProcServerKey(const std::string& classIdText) {
  return classKey(classIdText) + "\\InProcServer32";
}
// "*\shellex\ContextMenuHandlers\NAME": default value = the handler's class
// identifier, for every file.
inline std::string contextMenuHandlerKey(const std::string& handlerName) {
  return "*\\shellex\\ContextMenuHandlers\\" + handlerName;
}
// In the machine hive: values named by class identifiers of approved
// extensions.
inline constexpr const char* kApprovedExtensionsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

}  // namespace kv::com
