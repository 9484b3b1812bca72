#include "ui/com_server.h"

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/shellext/context_menu_factory.h"
#include "engine/shellext/registration.h"
#include "ui/application.h"
#include "ui/qt_host.h"

namespace {

using namespace kv::com;

// Commands of the handler show their windows through a Qt host, on the
// thread that calls them.
std::shared_ptr<kv::Host> makeQtHost() {
  if (!kv::ui::ensureApplication()) return nullptr;
  return std::make_shared<kv::ui::QtHost>();
}

// The full path of this library as the loader found it, made absolute
// without resolving links (a link is what the user installed).
std::string ownModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
  return error ? std::string() : path.lexically_normal().string();
}

}  // namespace

HRESULT DllGetClassObject(const CLSID* classId, const IID* iid, void** object) {
  try {
    return kv::shellext::getClassObject(classId, iid, object, makeQtHost);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT DllCanUnloadNow() { return kv::shellext::canUnloadNow(); }

HRESULT DllRegisterServer() {
  try {
    const std::string module = ownModulePath();
    if (module.empty()) return SELFREG_E_CLASS;
    return kv::shellext::registerServer(module);
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

HRESULT DllUnregisterServer() {
  try {
    return kv::shellext::unregisterServer();
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}
