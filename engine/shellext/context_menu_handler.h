#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/shellext/host_maker.h"
#include "platform/com/context_menu.h"

namespace kv::shellext {

// The context-menu handler: receives the file manager's selection, adds the
// "Korvessan" submenu with the five commands, and runs the chosen one
// through the same operation flow as the library's entry Proc.
class ContextMenuHandler final : public com::IShellExtInit, public com::IContextMenu {
 public:
  // The reference count starts at 0: the first QueryInterface raises it.
  explicit ContextMenuHandler(HostMaker makeHost);
  ContextMenuHandler(const ContextMenuHandler&) = delete;
  ContextMenuHandler& operator=(const ContextMenuHandler&) = delete;

  com::HRESULT QueryInterface(const com::IID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  com::HRESULT Initialize(com::LPCITEMIDLIST folder, com::IDataObject* dataObject,
                          com::HKEY programKey) override;

  com::HRESULT QueryContextMenu(com::HMENU menu, uint32_t indexMenu, uint32_t idCmdFirst, uint32_t idCmdLast,
                                uint32_t flags) override;
  com::HRESULT InvokeCommand(com::CMINVOKECOMMANDINFO* info) override;
  com::HRESULT GetCommandString(uintptr_t idCmd, uint32_t type, uint32_t* reserved, char* name,
                                uint32_t size) override;

  // The selection as the last Initialize read it, in drop-list order.
  const std::vector<std::string>& files() const { return files_; }

 private:
  ~ContextMenuHandler();

  std::atomic<uint32_t> references_{0};
  com::IDataObject* dataObject_ = nullptr;
  std::vector<std::string> files_;
  HostMaker makeHost_;
};

}  // namespace kv::shellext
