/*
 * Implements the in-process server's class factory and its entry points. getClassObject checks the
 * class ID and makes a ContextMenuFactory that holds the host maker, and that factory's
 * CreateInstance makes ContextMenuHandlers with the same maker. Both kinds of object start at a
 * reference count of 0 and are handed out through queryNewObject. Each constructor and destructor
 * moves the library's live-object count, which canUnloadNow reads.
 */
#include "engine/shellext/context_menu_factory.h"

#include <new>
#include <utility>

#include "engine/shellext/context_menu_handler.h"
#include "engine/shellext/handler_class.h"
#include "engine/shellext/live_objects.h"

namespace kv::shellext {

using namespace kv::com;

namespace {

// Hands out `iid` of a new object whose count is 0: an interface it does
// not offer leaves nothing alive.
template <typename Object>
HRESULT queryNewObject(Object* created, const IID& iid, void** object) {
  // Example: the count goes from 0 to 1 here, a successful QueryInterface makes it 2, and the
  // Release leaves 1 for the caller. On E_NOINTERFACE the Release takes 1 to 0 and deletes the
  // object.
  created->AddRef();
  const HRESULT result = created->QueryInterface(iid, object);
  created->Release();
  return result;
}

}  // namespace

ContextMenuFactory::ContextMenuFactory(HostMaker makeHost) : makeHost_(std::move(makeHost)) {
  objectCreated();
}

ContextMenuFactory::~ContextMenuFactory() { objectDestroyed(); }

HRESULT ContextMenuFactory::QueryInterface(const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Only IUnknown and IClassFactory are offered, and both get the same IClassFactory pointer.
  if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
  *object = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

uint32_t ContextMenuFactory::AddRef() { return ++references_; }

uint32_t ContextMenuFactory::Release() {
  const uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ContextMenuFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Aggregation is refused before anything is allocated.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  ContextMenuHandler* handler = nullptr;
  try {
    handler = new ContextMenuHandler(makeHost_);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return queryNewObject(handler, iid, object);
}

HRESULT ContextMenuFactory::LockServer(bool) { return S_OK; }

HRESULT getClassObject(const CLSID* classId, const IID* iid, void** object, const HostMaker& makeHost) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (classId == nullptr || iid == nullptr) return E_INVALIDARG;
  if (!(*classId == kHandlerClassId)) return CLASS_E_CLASSNOTAVAILABLE;
  ContextMenuFactory* factory = nullptr;
  try {
    factory = new ContextMenuFactory(makeHost);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return queryNewObject(factory, *iid, object);
}

HRESULT canUnloadNow() { return liveObjectCount() == 0 ? S_OK : S_FALSE; }

}  // namespace kv::shellext
