/*
 * Menus are heap trees: each item owns its popup through a unique_ptr, so deleting the top menu
 * frees every submenu, and every insertion goes through InsertMenu.
 */
#include "platform/com/menu.h"

#include <new>

namespace kv::com {

HMENU CreateMenu() { return new (std::nothrow) Menu; }

HMENU CreatePopupMenu() { return new (std::nothrow) Menu; }

bool InsertMenu(HMENU menu, uint32_t position, uint32_t flags, uintptr_t idOrPopup, const char* text) {
  if (menu == nullptr || (flags & MF_BYPOSITION) == 0) return false;
  MenuItem item;
  // MF_POPUP and MF_SEPARATOR stay in the stored flags so readers can tell the item kinds apart.
  item.flags = flags & ~MF_BYPOSITION;
  if ((flags & MF_POPUP) != 0) {
    auto* popup = reinterpret_cast<Menu*>(idOrPopup);
    if (popup == nullptr || popup == menu) return false;
    // The item takes ownership only here; after a false return the caller still owns the popup.
    item.popup.reset(popup);
  } else if ((flags & MF_SEPARATOR) == 0) {
    item.id = static_cast<uint32_t>(idOrPopup);
  }
  if ((flags & MF_SEPARATOR) == 0 && text != nullptr) item.text = text;
  // Positions past the end are clamped to the size, which is how AppendMenu's 0xFFFFFFFF appends.
  const size_t at = position < menu->items.size() ? position : menu->items.size();
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  return true;
}

bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idOrPopup, const char* text) {
  return InsertMenu(menu, 0xFFFFFFFFu, flags | MF_BYPOSITION, idOrPopup, text);
}

int GetMenuItemCount(HMENU menu) { return menu == nullptr ? -1 : static_cast<int>(menu->items.size()); }

bool DestroyMenu(HMENU menu) {
  if (menu == nullptr) return false;
  delete menu;
  return true;
}

}  // namespace kv::com
