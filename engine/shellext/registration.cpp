#include "engine/shellext/registration.h"

#include "engine/shellext/handler_class.h"
#include "platform/com/shell_keys.h"
#include "platform/registry.h"

namespace kv::shellext {

using namespace kv::com;

namespace {

// One registry entry: a string value, "" naming the key's default value.
struct Entry {
  Hive hive;
  std::string key;
  std::string name;
  std::string data;
};

// Creates the key and writes the value in one step: a value that could not
// be written fails the registration like a key that could not be created,
// so a handler that would not load is never reported as registered.
bool writeEntry(const Entry& entry) {
  return registrySetValue(entry.hive, entry.key, entry.name, RegValue::string(entry.data), true) ==
         RegStatus::Ok;
}

}  // namespace

HRESULT registerServer(const std::string& modulePath) {
  const std::string classId = guidToString(kHandlerClassId);
  const Entry entries[] = {
      {Hive::ClassesRoot, classKey(classId), "", kHandlerName},
      {Hive::ClassesRoot, inProcServerKey(classId), "", modulePath},
      {Hive::ClassesRoot, inProcServerKey(classId), "ThreadingModel", "Apartment"},
      {Hive::ClassesRoot, contextMenuHandlerKey(kHandlerName), "", classId},
      {Hive::LocalMachine, kApprovedExtensionsKey, classId, kHandlerName},
  };
  for (const Entry& entry : entries)
    if (!writeEntry(entry)) return SELFREG_E_CLASS;
  return S_OK;
}

HRESULT unregisterServer() {
  const std::string classId = guidToString(kHandlerClassId);
  const std::string keys[] = {inProcServerKey(classId), classKey(classId),
                              contextMenuHandlerKey(kHandlerName)};
  for (const std::string& key : keys)
    if (registryDeleteKey(Hive::ClassesRoot, key) != RegStatus::Ok) return SELFREG_E_CLASS;
  registryDeleteValue(Hive::LocalMachine, kApprovedExtensionsKey, classId);
  return S_OK;
}

}  // namespace kv::shellext
