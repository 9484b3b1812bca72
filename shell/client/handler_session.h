#pragma once

#include <string>
#include <vector>

#include "platform/com/context_menu.h"
#include "shell/client/handler_library.h"
#include "shell/handler_menu.h"

namespace kv::shell {

// One right-click, done as a file manager does it: a handler from the
// library's class object, the selection handed over as a file-drop data
// object, the handler's menu built into an empty context menu, and
// (perhaps) one of its commands run. Releases the handler when it goes.
// A result code as people read them, "0x80040201".
std::string resultText(com::HRESULT result);

class HandlerSession {
 public:
  HandlerSession() = default;
  ~HandlerSession();
  HandlerSession(const HandlerSession&) = delete;
  HandlerSession& operator=(const HandlerSession&) = delete;

  // Creates the handler and gives it `files`. 1 with `message` on failure.
  int start(const HandlerLibrary& library, const std::vector<std::string>& files, std::string& message);
  // Builds the context menu and reads the handler's part of it: its
  // submenu (title and entries) or, for a handler that adds plain items,
  // those items under an empty title. 1 with `message` when it adds nothing.
  int readMenu(HandlerMenu& menu, std::string& message);
  // Runs the command with `offset` (one the menu offers) for `owner`.
  int invoke(int offset, com::HWND owner, std::string& message);

 private:
  static constexpr uint32_t kFirstCommand = 1;
  static constexpr uint32_t kLastCommand = 0x7FFF;

  com::IShellExtInit* init_ = nullptr;
  com::IContextMenu* contextMenu_ = nullptr;
  bool menuBuilt_ = false;
  HandlerMenu menu_;
};

}  // namespace kv::shell
