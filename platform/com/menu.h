#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Menus as a context-menu handler fills them: items with texts and command
// identifiers, separators, and popups that hold items of their own. A menu
// is plain data with the same layout in every binary that includes this
// header, so a popup made by a handler library is read and destroyed by
// the program that asked for it, also after the library is gone.
namespace kv::com {

constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t MF_POPUP = 0x0010;
constexpr uint32_t MF_BYPOSITION = 0x0400;
constexpr uint32_t MF_SEPARATOR = 0x0800;

struct Menu;

struct MenuItem {
  uint32_t flags = MF_STRING;
  uint32_t id = 0;              // command identifier; 0 for separators and popups
  std::string text;             // empty for separators
  std::unique_ptr<Menu> popup;  // the submenu of an MF_POPUP item
};

struct Menu {
  std::vector<MenuItem> items;
};

using HMENU = Menu*;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Inserts an item before the item at `position` (MF_BYPOSITION; a position
// past the end appends). With MF_POPUP `idOrPopup` is a menu made by
// CreatePopupMenu, which the new item then owns; with MF_SEPARATOR the text
// is ignored. Only insertion by position is offered: false without
// MF_BYPOSITION, for a null menu, or a popup that is null or the menu itself.
bool InsertMenu(HMENU menu, uint32_t position, uint32_t flags, uintptr_t idOrPopup, const char* text);
bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idOrPopup, const char* text);
int GetMenuItemCount(HMENU menu);
// Destroys the menu and every popup it owns.
bool DestroyMenu(HMENU menu);

}  // namespace kv::com
