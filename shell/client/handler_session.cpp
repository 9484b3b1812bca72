/*
 * Drives one handler through the shell's COM protocol. start gets a class factory from the
 * library, creates the handler as IShellExtInit, queries its IContextMenu, and initializes it with
 * a file-drop data object. readMenu has the handler fill a fresh menu once and caches the entries.
 * invoke checks an offset against those entries and runs the command. The calls must follow that
 * order, because readMenu and invoke need the interfaces that start stores. The session owns both
 * interface pointers and releases them in its destructor.
 */
#include "shell/client/handler_session.h"

#include <cstdio>
#include <memory>
#include <string>

namespace kv::shell {

using namespace kv::com;

namespace {

struct MenuDeleter {
  // Destroys the menu on every return path of readMenu.
  void operator()(Menu* menu) const { DestroyMenu(menu); }
};

// The commands and separators of one menu level, offsets counted from the
// first identifier; popups below it are not commands of their own.
void readEntries(const Menu& menu, uint32_t first, uint32_t count, std::vector<HandlerMenuEntry>& entries) {
  for (const MenuItem& item : menu.items) {
    HandlerMenuEntry entry;
    // Separators are kept without text or offset, so the handler's layout survives.
    if ((item.flags & MF_SEPARATOR) != 0) {
      entry.separator = true;
    } else if ((item.flags & MF_POPUP) == 0 && item.id >= first && item.id < first + count) {
      entry.text = item.text;
      entry.commandOffset = static_cast<int>(item.id - first);
    } else {
      continue;
    }
    entries.push_back(std::move(entry));
  }
}

}  // namespace

std::string resultText(HRESULT result) {
  char text[16];
  // The cast to unsigned makes a failure code print as its eight hex digits.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

HandlerSession::~HandlerSession() {
  if (contextMenu_ != nullptr) contextMenu_->Release();
  if (init_ != nullptr) init_->Release();
}

int HandlerSession::start(const HandlerLibrary& library, const std::vector<std::string>& files,
                          std::string& message) {
  IClassFactory* factory = nullptr;
  HRESULT result =
      library.getClassObject(&library.classId, &IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(result) || factory == nullptr) {
    message = library.modulePath + " gave no class object for " + library.classIdText + " (" +
              resultText(result) + ").";
    return 1;
  }
  // The factory is released whether or not creation worked; the session keeps only the handler.
  result = factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init_));
  factory->Release();
  if (FAILED(result) || init_ == nullptr) {
    // Cleared so the destructor never releases a pointer left behind by a failed call.
    init_ = nullptr;
    message =
        "The handler \"" + library.handlerName + "\" could not be created (" + resultText(result) + ").";
    return 1;
  }
  result = init_->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&contextMenu_));
  if (FAILED(result) || contextMenu_ == nullptr) {
    contextMenu_ = nullptr;
    message = "The handler \"" + library.handlerName + "\" offers no context menu.";
    return 1;
  }
  IDataObject* selection = createFileDropDataObject(files);
  if (selection == nullptr) {
    message = "Out of memory.";
    return 1;
  }
  result = init_->Initialize(nullptr, selection, nullptr);
  // The session drops its own reference once Initialize returns, whatever the result.
  selection->Release();
  if (FAILED(result)) {
    message = "The handler \"" + library.handlerName + "\" did not take the selection (" +
              resultText(result) + ").";
    return 1;
  }
  return 0;
}

int HandlerSession::readMenu(HandlerMenu& menu, std::string& message) {
  if (!menuBuilt_) {
    std::unique_ptr<Menu, MenuDeleter> contextMenu(CreateMenu());
    if (contextMenu == nullptr || contextMenu_ == nullptr) {
      message = "No handler to ask for its menu.";
      return 1;
    }
    const HRESULT result =
        contextMenu_->QueryContextMenu(contextMenu.get(), 0, kFirstCommand, kLastCommand, CMF_NORMAL);
    // A successful QueryContextMenu carries in its code the number of identifiers used from
    // kFirstCommand on. On failure count is 0, so readEntries keeps only separators.
    const uint32_t count = FAILED(result) ? 0 : HRESULT_CODE(result);
    menu_ = HandlerMenu{};
    // The first popup is taken as the handler's submenu, and its text becomes the title.
    for (const MenuItem& item : contextMenu->items) {
      if ((item.flags & MF_POPUP) != 0 && item.popup != nullptr) {
        menu_.title = item.text;
        readEntries(*item.popup, kFirstCommand, count, menu_.entries);
        break;
      }
    }
    // This covers a handler that added plain items, or a popup with nothing usable; those
    // top-level items are read under an empty title.
    if (menu_.entries.empty()) readEntries(*contextMenu, kFirstCommand, count, menu_.entries);
    // The menu is built once and cached even when it has no commands, so QueryContextMenu is never
    // called twice on one session.
    menuBuilt_ = true;
  }
  bool hasCommand = false;
  for (const HandlerMenuEntry& entry : menu_.entries) hasCommand = hasCommand || !entry.separator;
  // A menu of separators alone counts as no commands.
  if (!hasCommand) {
    message = "The handler adds no commands to the menu.";
    return 1;
  }
  menu = menu_;
  return 0;
}

int HandlerSession::invoke(int offset, HWND owner, std::string& message) {
  HandlerMenu menu;
  if (readMenu(menu, message) != 0) return 1;
  bool offered = false;
  for (const HandlerMenuEntry& entry : menu.entries) offered = offered || entry.commandOffset == offset;
  if (!offered) {
    message = "The handler offers no command " + std::to_string(offset) + ".";
    return 1;
  }
  CMINVOKECOMMANDINFO info;
  info.hwnd = owner;
  // The verb carries the offset from kFirstCommand, not the identifier placed in the menu.
  info.lpVerb = commandVerb(static_cast<uint16_t>(offset));
  const HRESULT result = contextMenu_->InvokeCommand(&info);
  if (FAILED(result)) {
    message = "The command " + std::to_string(offset) + " failed (" + resultText(result) + ").";
    return 1;
  }
  return 0;
}

}  // namespace kv::shell
