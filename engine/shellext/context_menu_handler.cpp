/*
 * Implements the context-menu handler. Initialize keeps the data object and reads its drop list
 * into files_. QueryContextMenu inserts a popup whose commands use identifiers idCmdFirst plus an
 * offset, and InvokeCommand maps the offset it gets back to an operation run on files_ through a
 * host from the maker. files_ stays empty unless Initialize ran first.
 */
#include "engine/shellext/context_menu_handler.h"

#include <cstring>
#include <exception>
#include <utility>

#include "engine/job/operation_code.h"
#include "engine/proc/run_operation.h"
#include "engine/shellext/handler_class.h"
#include "engine/shellext/live_objects.h"

namespace kv::shellext {

namespace {

using namespace kv::com;

// The submenu, in order: a null text is a separator; a command's
// identifier is the first identifier plus its offset.
struct SubmenuEntry {
  const char* text;
  uint32_t offset;
};
// The offsets 0..4 are distinct and kCommandCount is one more than the highest, so the count that
// QueryContextMenu reports covers every identifier it uses.
constexpr SubmenuEntry kSubmenu[] = {
    {"Encrypt with password", 0},
    {"Decrypt with password", 1},
    {nullptr, 0},
    {"Encrypt with user key", 2},
    {"Decrypt with user key", 3},
    {nullptr, 0},
    {"Wipe", 4},
};
constexpr uint16_t kCommandCount = 5;

// The operation of each command offset; any other offset encrypts with a
// passphrase.
int operationForOffset(uint16_t offset) {
  switch (offset) {
    case 0: return EncryptWithPassword;
    case 1: return DecryptWithPassword;
    case 2: return EncryptWithUserKey;
    case 3: return DecryptWithUserKey;
    case 4: return Wipe;
    default: return EncryptWithPassword;
  }
}

bool addsItems(uint32_t flags) {
  // Only the low four bits are looked at. CMF_NORMAL alone, or a request with CMF_VERBSONLY or
  // CMF_EXPLORE set, adds the submenu; anything else adds nothing.
  const uint32_t asked = flags & 0xF;
  return asked == CMF_NORMAL || (asked & (CMF_VERBSONLY | CMF_EXPLORE)) != 0;
}

const char* verbText(uintptr_t idCmd) {
  switch (idCmd) {
    case 0: return "Operation1";
    case 1: return "Operation2";
    default: return kHandlerName;
  }
}

const char* helpText(uintptr_t idCmd) {
  switch (idCmd) {
    case 0: return "Do something to the selected file(s)";
    case 1: return "Do something else to the selected file(s)";
    default: return kHandlerName;
  }
}

// Copies at most size - 1 bytes and a terminator.
void copyCut(char* target, const char* text, uint32_t size) {
  const size_t length = std::strlen(text);
  // Needs size of at least 1, which GetCommandString checks. Example: "Korvessan" with size 4
  // copies "Kor" and the terminator.
  const size_t copied = length < size - 1 ? length : size - 1;
  std::memcpy(target, text, copied);
  target[copied] = '\0';
}

}  // namespace

ContextMenuHandler::ContextMenuHandler(HostMaker makeHost) : makeHost_(std::move(makeHost)) {
  objectCreated();
}

ContextMenuHandler::~ContextMenuHandler() {
  if (dataObject_ != nullptr) dataObject_->Release();
  objectDestroyed();
}

HRESULT ContextMenuHandler::QueryInterface(const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IShellExtInit) {
    *object = static_cast<IShellExtInit*>(this);
  } else if (iid == IID_IContextMenu) {
    *object = static_cast<IContextMenu*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t ContextMenuHandler::AddRef() { return ++references_; }

uint32_t ContextMenuHandler::Release() {
  const uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ContextMenuHandler::Initialize(LPCITEMIDLIST, IDataObject* dataObject, HKEY) {
  // A repeated Initialize first lets go of the earlier data object and selection, so a failed call
  // leaves nothing selected.
  if (dataObject_ != nullptr) {
    dataObject_->Release();
    dataObject_ = nullptr;
  }
  files_.clear();
  if (dataObject == nullptr) return E_FAIL;
  dataObject_ = dataObject;
  dataObject_->AddRef();

  FORMATETC format;
  format.cfFormat = CF_HDROP;
  format.dwAspect = DVASPECT_CONTENT;
  format.lindex = -1;
  format.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium;
  // When the drop list cannot be read, the data object stays held but files_ stays empty.
  if (FAILED(dataObject_->GetData(&format, &medium))) return E_FAIL;
  try {
    const uint32_t count = DragQueryFile(medium.hGlobal, kDropFileCount, nullptr, 0);
    // files_ gets one slot per dropped item. A slot whose length is zero, or whose read returns a
    // different length, stays an empty string, so the indices still match the drop list.
    files_.resize(count);
    // Each path is read whole, whatever its length: a path cut to a fixed
    // buffer would name another file.
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t length = DragQueryFile(medium.hGlobal, i, nullptr, 0);
      if (length == 0) continue;
      std::string path(length, '\0');
      if (DragQueryFile(medium.hGlobal, i, path.data(), length + 1) == length) files_[i] = std::move(path);
    }
  } catch (const std::exception&) {
    // On allocation failure the partial selection is dropped, and the medium is still released as
    // on the success path.
    files_.clear();
    ReleaseStgMedium(&medium);
    return E_OUTOFMEMORY;
  }
  ReleaseStgMedium(&medium);
  return S_OK;
}

HRESULT ContextMenuHandler::QueryContextMenu(HMENU menu, uint32_t indexMenu, uint32_t idCmdFirst, uint32_t,
                                             uint32_t flags) {
  if (!addsItems(flags)) return successCode(0);
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return successCode(0);
  try {
    if (!InsertMenu(menu, indexMenu, MF_BYPOSITION | MF_POPUP | MF_STRING, reinterpret_cast<uintptr_t>(popup),
                    kHandlerName)) {
      DestroyMenu(popup);
      return successCode(0);
    }
    // Separators get identifier 0. Commands get idCmdFirst plus their offset, so the first command
    // is idCmdFirst itself.
    for (const SubmenuEntry& entry : kSubmenu) {
      if (entry.text == nullptr)
        AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
      else
        AppendMenu(popup, MF_STRING, idCmdFirst + entry.offset, entry.text);
    }
  } catch (const std::exception&) {
    // The popup belongs to the menu once inserted; what was added stays.
  }
  // The full count is reported even when the catch stopped the appending part way.
  return successCode(kCommandCount);
}

HRESULT ContextMenuHandler::InvokeCommand(CMINVOKECOMMANDINFO* info) {
  if (info == nullptr) return E_INVALIDARG;
  if (!isCommandOffset(info->lpVerb)) return S_OK;
  // The command offset is the low 16 bits of lpVerb.
  const auto offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(info->lpVerb) & 0xFFFF);
  try {
    // An empty maker or a null host makes the command do nothing.
    std::shared_ptr<Host> host = makeHost_ ? makeHost_() : nullptr;
    if (host != nullptr)
      RunOperation(*host, files_, operationForOffset(offset), info->hwnd, OperationCaller::ShellHandler);
  } catch (...) {
    // Nothing crosses the interface; failures were shown by the flow.
  }
  return S_OK;
}

HRESULT ContextMenuHandler::GetCommandString(uintptr_t idCmd, uint32_t type, uint32_t*, char* name,
                                             uint32_t size) {
  // A null or zero-sized buffer is left untouched. Any type other than the two ANSI requests also
  // writes nothing.
  if (name == nullptr || size == 0) return S_OK;
  if (type == GCS_VERBA)
    copyCut(name, verbText(idCmd), size);
  else if (type == GCS_HELPTEXTA)
    copyCut(name, helpText(idCmd), size);
  return S_OK;
}

}  // namespace kv::shellext
