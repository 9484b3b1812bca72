#pragma once

#include <cstdint>

#include "platform/com/com_types.h"
#include "platform/com/data_object.h"
#include "platform/com/menu.h"

// The two interfaces of a context-menu handler: IShellExtInit receives the
// selection, IContextMenu adds the handler's items and runs the chosen one.
namespace kv::com {

// QueryContextMenu's flags (the low four bits decide what is asked for).
constexpr uint32_t CMF_NORMAL = 0x0;
constexpr uint32_t CMF_DEFAULTONLY = 0x1;
constexpr uint32_t CMF_VERBSONLY = 0x2;
constexpr uint32_t CMF_EXPLORE = 0x4;
constexpr uint32_t CMF_NOVERBS = 0x8;

// GetCommandString's request kinds.
constexpr uint32_t GCS_VERBA = 0x0;
constexpr uint32_t GCS_HELPTEXTA = 0x1;
constexpr uint32_t GCS_VALIDATEA = 0x2;
constexpr uint32_t GCS_VERBW = 0x4;
constexpr uint32_t GCS_HELPTEXTW = 0x5;
constexpr uint32_t GCS_VALIDATEW = 0x6;

// A window of the client as the engine names windows; 0 is none.
using HWND = std::uintptr_t;

// What InvokeCommand is asked to run. lpVerb is either a text verb or a
// command offset in a pointer whose bits above the low 16 are zero
// (commandVerb makes one).
struct CMINVOKECOMMANDINFO {
  uint32_t cbSize = sizeof(CMINVOKECOMMANDINFO);
  uint32_t fMask = 0;
  HWND hwnd = 0;
  const char* lpVerb = nullptr;
  const char* lpParameters = nullptr;
  const char* lpDirectory = nullptr;
  int nShow = 0;
  uint32_t dwHotKey = 0;
  void* hIcon = nullptr;
};

inline const char* commandVerb(uint16_t offset) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(offset));
}
inline bool isCommandOffset(const char* verb) { return (reinterpret_cast<uintptr_t>(verb) >> 16) == 0; }

// Stand-ins for the folder item list and the registry key Initialize gets;
// the handler here ignores both.
using LPCITEMIDLIST = const void*;
using HKEY = void*;

class IShellExtInit : public IUnknown {
 public:
  virtual HRESULT Initialize(LPCITEMIDLIST folder, IDataObject* dataObject, HKEY programKey) = 0;

 protected:
  ~IShellExtInit() = default;
};

class IContextMenu : public IUnknown {
 public:
  virtual HRESULT QueryContextMenu(HMENU menu, uint32_t indexMenu, uint32_t idCmdFirst, uint32_t idCmdLast,
                                   uint32_t flags) = 0;
  virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
  virtual HRESULT GetCommandString(uintptr_t idCmd, uint32_t type, uint32_t* reserved, char* name,
                                   uint32_t size) = 0;

 protected:
  ~IContextMenu() = default;
};

}  // namespace kv::com
