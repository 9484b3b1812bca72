#pragma once

#include <atomic>

#include "engine/shellext/host_maker.h"
#include "platform/com/com_types.h"

namespace kv::shellext {

// Makes context-menu handlers for a client.
class ContextMenuFactory final : public com::IClassFactory {
 public:
  // The reference count starts at 0: the first QueryInterface raises it.
  explicit ContextMenuFactory(HostMaker makeHost);
  ContextMenuFactory(const ContextMenuFactory&) = delete;
  ContextMenuFactory& operator=(const ContextMenuFactory&) = delete;

  com::HRESULT QueryInterface(const com::IID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  com::HRESULT CreateInstance(com::IUnknown* outer, const com::IID& iid, void** object) override;
  // Server locks do not keep the library loaded.
  com::HRESULT LockServer(bool lock) override;

 private:
  ~ContextMenuFactory();

  std::atomic<uint32_t> references_{0};
  HostMaker makeHost_;
};

// The server's entry points, with the host maker of the library that
// exports them. getClassObject hands out a factory for the handler's class;
// canUnloadNow says whether no factory or handler is alive.
com::HRESULT getClassObject(const com::CLSID* classId, const com::IID* iid, void** object,
                            const HostMaker& makeHost);
com::HRESULT canUnloadNow();

}  // namespace kv::shellext
