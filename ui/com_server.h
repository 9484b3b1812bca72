#pragma once

#include "platform/com/com_types.h"

// The engine library as an in-process server for the file managers' shell
// host: the class object of the context-menu handler, whether the library
// may be unloaded, and the entries that register it. Each entry point has
// the component model's signature and C linkage; no exception leaves one.
#define KV_SERVER_EXPORT extern "C" __attribute__((visibility("default")))

// The handler's class factory for `classId` (the handler's class only).
KV_SERVER_EXPORT kv::com::HRESULT DllGetClassObject(const kv::com::CLSID* classId, const kv::com::IID* iid,
                                                    void** object);
// S_OK when no factory or handler is alive, else S_FALSE.
KV_SERVER_EXPORT kv::com::HRESULT DllCanUnloadNow();
// Writes (removes) the handler's registry entries; the module path
// written is this library's own path, wherever it lies.
KV_SERVER_EXPORT kv::com::HRESULT DllRegisterServer();
KV_SERVER_EXPORT kv::com::HRESULT DllUnregisterServer();
