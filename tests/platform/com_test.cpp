// The component-model base: identifiers in registry form, the file-drop
// list and menus.
#include <gtest/gtest.h>

#include "platform/com/com_types.h"
#include "platform/com/data_object.h"
#include "platform/com/menu.h"

namespace kv::test {
namespace {

using namespace kv::com;

// The registry form is uppercase hex groups in braces. Parsing accepts lowercase but rejects
// missing braces, a non-hex digit, a wrong separator and trailing text.
TEST(ComGuid, RegistryFormRoundTripsAndRejectsOtherText) {
  const CLSID id = {0x6F45BB01, 0x537B, 0x11D3, {0xA2, 0xA6, 0x44, 0x45, 0x53, 0x54, 0x00, 0x0A}};
  EXPECT_EQ(guidToString(id), "{6F45BB01-537B-11D3-A2A6-44455354000A}");
  EXPECT_EQ(guidFromString("{6f45bb01-537b-11d3-a2a6-44455354000a}"), id);
  EXPECT_EQ(guidToString(IID_IContextMenu), "{000214E4-0000-0000-C000-000000000046}");
  for (const char* bad : {"", "6F45BB01-537B-11D3-A2A6-44455354000A", "{6F45BB01-537B-11D3-A2A6-44455354000A",
                          "{6F45BB01-537B-11D3-A2A6-44455354000G}", "{6F45BB01+537B-11D3-A2A6-44455354000A}",
                          "{6F45BB01-537B-11D3-A2A6-44455354000A}x"})
    EXPECT_FALSE(guidFromString(bad).has_value()) << bad;
}

TEST(ComDataObject, OffersTheDropListOnlyInItsFormat) {
  // The third path is empty.
  IDataObject* data = createFileDropDataObject({"/a b/c", "/d", ""});
  FORMATETC format;
  format.cfFormat = CF_HDROP;
  format.dwAspect = DVASPECT_CONTENT;
  format.tymed = TYMED_HGLOBAL;
  STGMEDIUM medium;
  ASSERT_EQ(data->GetData(&format, &medium), S_OK);
  // An empty path ends the list, as in the list's own format.
  EXPECT_EQ(DragQueryFile(medium.hGlobal, kDropFileCount, nullptr, 0), 2u);
  // With no buffer, the call gives the full length of "/a b/c", 6, and copies nothing.
  EXPECT_EQ(DragQueryFile(medium.hGlobal, 0, nullptr, 0), 6u);
  char buffer[5] = "####";
  // A 5-byte buffer takes 4 characters and the terminator, and the call returns the 4 copied, not
  // 6.
  EXPECT_EQ(DragQueryFile(medium.hGlobal, 0, buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "/a b");
  EXPECT_EQ(DragQueryFile(medium.hGlobal, 1, buffer, sizeof buffer), 2u);
  EXPECT_STREQ(buffer, "/d");
  // An index past the end gives 0.
  EXPECT_EQ(DragQueryFile(medium.hGlobal, 2, buffer, sizeof buffer), 0u);
  ReleaseStgMedium(&medium);
  EXPECT_EQ(medium.hGlobal, nullptr);

  // Each request differs in one field from the accepted format: clipboard format, aspect, index or
  // storage medium.
  const FORMATETC others[] = {{1, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                              {CF_HDROP, nullptr, 4, -1, TYMED_HGLOBAL},
                              {CF_HDROP, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL},
                              {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, 2}};
  for (const FORMATETC& other : others) {
    EXPECT_EQ(data->GetData(&other, &medium), DV_E_FORMATETC);
    // A refused GetData also leaves the medium's handle null.
    EXPECT_EQ(medium.hGlobal, nullptr);
  }
  EXPECT_EQ(data->Release(), 0u);
}

TEST(ComMenu, InsertsByPositionAndOwnsItsPopups) {
  HMENU menu = CreateMenu();
  EXPECT_TRUE(AppendMenu(menu, MF_STRING, 1, "One"));
  EXPECT_TRUE(AppendMenu(menu, MF_STRING, 3, "Three"));
  EXPECT_TRUE(InsertMenu(menu, 1, MF_BYPOSITION | MF_STRING, 2, "Two"));
  // A position past the end appends. A separator's text is dropped, so index 4 has empty text.
  EXPECT_TRUE(InsertMenu(menu, 99, MF_BYPOSITION | MF_SEPARATOR, 0, "ignored"));
  HMENU popup = CreatePopupMenu();
  // Inserting at position 0 shifts the rest, giving the order Sub, One, Two, Three, separator.
  EXPECT_TRUE(InsertMenu(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(popup), "Sub"));
  // Without MF_BYPOSITION, the insert is refused.
  EXPECT_FALSE(InsertMenu(menu, 0, MF_STRING, 4, "by command")) << "only by position";
  // A menu cannot be inserted as its own popup.
  EXPECT_FALSE(InsertMenu(menu, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(menu), "self"));
  ASSERT_EQ(GetMenuItemCount(menu), 5);
  EXPECT_EQ(menu->items[0].popup.get(), popup);
  EXPECT_EQ(menu->items[2].text, "Two");
  EXPECT_EQ(menu->items[2].id, 2u);
  EXPECT_EQ(menu->items[4].text, "");
  EXPECT_EQ(menu->items[4].flags & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_TRUE(DestroyMenu(menu));  // the popup goes with it (leak checkers see it)
}

}  // namespace
}  // namespace kv::test
