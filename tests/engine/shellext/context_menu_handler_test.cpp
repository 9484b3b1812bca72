// The context-menu handler as a file manager's host drives it: class
// object, handler, selection, submenu, command strings and commands, with a
// scripted host standing in for the windows.
#include "engine/shellext/context_menu_handler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "engine/dialogs/dialog_templates.h"
#include "engine/dialogs/passphrase_dialogs.h"
#include "engine/shellext/context_menu_factory.h"
#include "engine/shellext/handler_class.h"
#include "support/expected_messages.h"
#include "support/job_runner.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace kv::test {
namespace {

using namespace kv::com;
using shellext::canUnloadNow;
using shellext::getClassObject;
using shellext::kHandlerClassId;

// The window the handler is invoked from; every enable notice checked below names this same
// handle, so a command disables and re-enables it around its work.
constexpr HWND kFileManagerWindow = 0x5150;

// A handler made the way a host makes one, with `host` behind its
// commands. Releases what it holds when it goes.
struct HandlerUnderTest {
  // Shared with the provider lambda given to getClassObject, so each handler the factory creates
  // gets this one host, and the test can inspect the dialogs, messages and notices it records.
  std::shared_ptr<ScriptedHost> host = std::make_shared<ScriptedHost>();
  // Each of the three pointers holds its own reference, taken in the constructor and dropped in
  // reverse order by the destructor.
  IClassFactory* factory = nullptr;
  IShellExtInit* init = nullptr;
  IContextMenu* menu = nullptr;

  // Follows a host's order: the class object comes from getClassObject, then CreateInstance gives
  // the handler as IShellExtInit, then QueryInterface gives its IContextMenu view.
  HandlerUnderTest() {
    // The lambda captures this copy, so the provider keeps the host alive on its own.
    auto shared = host;
    EXPECT_EQ(getClassObject(&kHandlerClassId, &IID_IClassFactory, reinterpret_cast<void**>(&factory),
                             [shared] { return shared; }),
              S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init)), S_OK);
    EXPECT_EQ(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
  }
  // The null checks cover any constructor step that failed and left its pointer unset.
  ~HandlerUnderTest() {
    if (menu != nullptr) menu->Release();
    if (init != nullptr) init->Release();
    if (factory != nullptr) factory->Release();
  }
  // Builds a file-drop data object from the paths and hands it to Initialize. The test then drops
  // its own reference, so the data object stays alive only through whatever reference the handler
  // keeps.
  HRESULT select(const std::vector<std::string>& paths) {
    IDataObject* data = createFileDropDataObject(paths);
    const HRESULT result = init->Initialize(nullptr, data, nullptr);
    data->Release();
    return result;
  }
  // Text verbs go through lpVerb as they stand; the numeric commands below pass commandVerb(n)
  // here instead.
  HRESULT invoke(const char* verb) {
    CMINVOKECOMMANDINFO info;
    info.hwnd = kFileManagerWindow;
    info.lpVerb = verb;
    return menu->InvokeCommand(&info);
  }
  // The downcast works because the IShellExtInit pointer is the handler object itself, as the
  // identity check in the class-object test shows.
  const std::vector<std::string>& files() const {
    return static_cast<shellext::ContextMenuHandler*>(init)->files();
  }
};

// Only the handler's class and the IUnknown or IClassFactory views are handed out; every refusal
// nulls the out pointer. canUnloadNow gives S_OK only while no factory or handler is alive.
TEST(ShellServer, HandsOutOnlyTheHandlerClassAndCountsLiveObjects) {
  // Seeded non-null so the nulling on failure can be seen.
  void* object = reinterpret_cast<void*>(1);
  const CLSID other = {0x6F45BB02, 0x537B, 0x11D3, {0xA2, 0xA6, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
  EXPECT_EQ(getClassObject(&other, &IID_IClassFactory, &object, {}), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  object = reinterpret_cast<void*>(1);
  // The class object has no IContextMenu view; only the handler has one.
  EXPECT_EQ(getClassObject(&kHandlerClassId, &IID_IContextMenu, &object, {}), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(canUnloadNow(), S_OK) << "a refused interface leaves no object alive";

  IClassFactory* factory = nullptr;
  // Once the factory is alive, canUnloadNow switches to S_FALSE.
  ASSERT_EQ(getClassObject(&kHandlerClassId, &IID_IUnknown, reinterpret_cast<void**>(&factory), {}), S_OK);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  // Any non-null outer object asks for aggregation, which is refused.
  IUnknown* outer = factory;
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  // The factory makes handlers, not further class objects, so this view is refused.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(factory->LockServer(true), S_OK);

  IUnknown* handler = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&handler)), S_OK);
  // Releasing the factory to zero leaves the handler as the only live object.
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(canUnloadNow(), S_FALSE) << "the handler is still alive";

  // IUnknown and IShellExtInit are the same pointer; IContextMenu another
  // view of the same object, sharing one count.
  void* init = nullptr;
  void* menu = nullptr;
  ASSERT_EQ(handler->QueryInterface(IID_IShellExtInit, &init), S_OK);
  EXPECT_EQ(init, static_cast<void*>(handler));
  ASSERT_EQ(handler->QueryInterface(IID_IContextMenu, &menu), S_OK);
  EXPECT_NE(menu, init);
  EXPECT_EQ(handler->QueryInterface(IID_IDataObject, &object), E_NOINTERFACE);
  // The handler starts at 1 from CreateInstance, and the two QueryInterface calls raise it to 3.
  // Releases through any view count down the one shared total: 2, 1, 0.
  EXPECT_EQ(static_cast<IContextMenu*>(menu)->Release(), 2u);
  EXPECT_EQ(static_cast<IShellExtInit*>(init)->Release(), 1u);
  EXPECT_EQ(handler->Release(), 0u);
  EXPECT_EQ(canUnloadNow(), S_OK);
}

// A data object that offers no file-drop list.
class EmptyDataObject final : public IDataObject {
 public:
  HRESULT QueryInterface(const IID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++references; }
  uint32_t Release() override { return --references; }
  // Refusing every format leaves Initialize without a drop list.
  HRESULT GetData(const FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT QueryGetData(const FORMATETC*) override { return DV_E_FORMATETC; }
  // The object lives on the stack, so the count is only observed and never frees anything.
  uint32_t references = 1;
};

TEST(ContextMenuHandler, InitializeReadsTheDropListWholeAndInOrder) {
  HandlerUnderTest h;
  // 5 + 300 + 1 + 250 = 556 characters, which checks that no fixed-size buffer cuts a name short.
  const std::string longPath = "/tmp/" + std::string(300, 'x') + "/" + std::string(250, 'y');
  // The names are deliberately out of sorted order, and files() must keep the drop-list order.
  ASSERT_EQ(h.select({"/b/second file", "/a/first", longPath}), S_OK);
  EXPECT_EQ(h.files(), (std::vector<std::string>{"/b/second file", "/a/first", longPath}));
  // A second Initialize replaces the selection.
  ASSERT_EQ(h.select({"/c"}), S_OK);
  EXPECT_EQ(h.files(), std::vector<std::string>{"/c"});

  // A null data object fails and also clears the earlier selection of "/c".
  EXPECT_EQ(h.init->Initialize(nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_TRUE(h.files().empty());
  EmptyDataObject empty;
  EXPECT_EQ(h.init->Initialize(nullptr, &empty, nullptr), E_FAIL);
  EXPECT_TRUE(h.files().empty());
  // Initialize took its reference before failing, so the count went from 1 to 2.
  EXPECT_EQ(empty.references, 2u) << "the data object is held with one reference";
  ASSERT_EQ(h.select({"/d"}), S_OK);
  EXPECT_EQ(empty.references, 1u) << "and released by the next Initialize";
}

// The table shows the submenu is added unless CMF_DEFAULTONLY or CMF_NOVERBS is set while both
// CMF_VERBSONLY and CMF_EXPLORE are clear.
TEST(ContextMenuHandler, AddsTheSubmenuOnlyWhenVerbsAreAskedFor) {
  const struct {
    uint32_t flags;
    bool adds;
  } cases[] = {
      {CMF_NORMAL, true},
      {CMF_DEFAULTONLY, false},
      {CMF_NOVERBS, false},
      {CMF_DEFAULTONLY | CMF_NOVERBS, false},
      {CMF_DEFAULTONLY | CMF_EXPLORE, true},
      {CMF_VERBSONLY, true},
      {CMF_NOVERBS | CMF_VERBSONLY, true},
      {CMF_DEFAULTONLY | 0x100, false},  // higher bits are ignored
      {0x20, true},
  };
  for (const auto& c : cases) {
    HandlerUnderTest h;
    HMENU menu = CreateMenu();
    AppendMenu(menu, MF_STRING, 1, "Open");
    AppendMenu(menu, MF_STRING, 2, "Properties");
    // The entry is inserted at position 1 with command identifiers from 100; 200 is the last
    // allowed.
    const HRESULT result = h.menu->QueryContextMenu(menu, 1, 100, 200, c.flags);
    // When it adds, the result is 5, one per command identifier used. That is not the seven
    // submenu items with separators, nor the single top-level entry.
    EXPECT_EQ(result, c.adds ? 5 : 0) << std::hex << c.flags;
    // Only one top-level item is added, the popup, so the count goes from 2 to 3.
    ASSERT_EQ(GetMenuItemCount(menu), c.adds ? 3 : 2) << std::hex << c.flags;
    DestroyMenu(menu);
  }
}

TEST(ContextMenuHandler, SubmenuHoldsTheFiveCommandsAtTheInsertionPosition) {
  HandlerUnderTest h;
  HMENU menu = CreateMenu();
  AppendMenu(menu, MF_STRING, 1, "Open");
  AppendMenu(menu, MF_STRING, 2, "Properties");
  // The last identifier, 101, is below 100 + 4, yet identifiers up to 104 are used.
  ASSERT_EQ(h.menu->QueryContextMenu(menu, 1, 100, 101, CMF_NORMAL), 5)
      << "the last identifier is not consulted";
  // Position 1 puts the entry between Open and Properties, which moves to index 2.
  const MenuItem& entry = menu->items[1];
  EXPECT_EQ(entry.text, "Korvessan");
  EXPECT_EQ(entry.flags & MF_POPUP, MF_POPUP);
  ASSERT_NE(entry.popup, nullptr);
  // Identifiers run from the first identifier, 100, in order and skip separators, which carry id 0
  // and no text. The offsets 0 to 4 match the commandVerb offsets the command tests use.
  const struct {
    bool separator;
    const char* text;
    uint32_t id;
  } expected[] = {{false, "Encrypt with password", 100},
                  {false, "Decrypt with password", 101},
                  {true, "", 0},
                  {false, "Encrypt with user key", 102},
                  {false, "Decrypt with user key", 103},
                  {true, "", 0},
                  {false, "Wipe", 104}};
  ASSERT_EQ(entry.popup->items.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const MenuItem& item = entry.popup->items[i];
    EXPECT_EQ((item.flags & MF_SEPARATOR) != 0, expected[i].separator) << i;
    EXPECT_EQ(item.text, expected[i].text) << i;
    EXPECT_EQ(item.id, expected[i].id) << i;
  }
  EXPECT_EQ(menu->items[2].text, "Properties");
  DestroyMenu(menu);
  // With no menu, nothing is inserted and no identifiers are used.
  EXPECT_EQ(h.menu->QueryContextMenu(nullptr, 0, 1, 5, CMF_NORMAL), 0) << "no menu: nothing added";
}

// Only GCS_VERBA and GCS_HELPTEXTA write to the buffer. Wide and validate requests still return
// S_OK with the buffer untouched. Offsets 0 and 1 have their own texts, while 3 and 4 give the
// menu name.
TEST(ContextMenuHandler, CommandStringsAnswerOnlyNarrowVerbAndHelpRequests) {
  HandlerUnderTest h;
  const struct {
    uintptr_t id;
    uint32_t type;
    const char* text;  // null: buffer left alone
  } cases[] = {
      {0, GCS_VERBA, "Operation1"},
      {1, GCS_VERBA, "Operation2"},
      {4, GCS_VERBA, "Korvessan"},
      {0, GCS_HELPTEXTA, "Do something to the selected file(s)"},
      {1, GCS_HELPTEXTA, "Do something else to the selected file(s)"},
      {3, GCS_HELPTEXTA, "Korvessan"},
      {0, GCS_HELPTEXTW, nullptr},
      {3, GCS_VERBW, nullptr},
      {0, GCS_VALIDATEA, nullptr},
  };
  for (const auto& c : cases) {
    char buffer[64];
    // Filling the buffer with '#' makes any write visible, even a lone terminator.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(h.menu->GetCommandString(c.id, c.type, nullptr, buffer, sizeof buffer), S_OK);
    if (c.text != nullptr)
      EXPECT_STREQ(buffer, c.text) << c.id << "/" << c.type;
    else
      EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#')) << c.id << "/" << c.type;
  }
  // Cut to the buffer and still terminated; the byte after it untouched.
  char small[11];
  std::memset(small, '#', sizeof small);
  // A size of 10 for an 11-byte array gives 9 characters plus the terminator at index 9. Index 10
  // keeps its '#', so the size limit is respected.
  EXPECT_EQ(h.menu->GetCommandString(0, GCS_HELPTEXTA, nullptr, small, 10), S_OK);
  EXPECT_STREQ(small, "Do someth");
  EXPECT_EQ(small[10], '#');
}

TEST(ContextMenuHandler, TextVerbDoesNothing) {
  HandlerUnderTest h;
  TempDir dir;
  writeFile(dir.file("a"), Bytes{1});
  ASSERT_EQ(h.select({dir.file("a")}), S_OK);
  // "Operation1" is the verb string GetCommandString gives for offset 0, yet invoking by it starts
  // nothing, not even the disable notice.
  EXPECT_EQ(h.invoke("Operation1"), S_OK);
  EXPECT_TRUE(h.host->dialogsRun().empty());
  EXPECT_TRUE(h.host->messages().empty());
  EXPECT_TRUE(h.host->enableNotices().empty());
}

TEST(ContextMenuHandler, WipeAsksOnceForAllFilesAndWipesThemInDropListOrder) {
  ScopedConfigHome config;
  HandlerUnderTest h;
  TempDir dir;
  const std::vector<std::string> files = {dir.file("c"), dir.file("a"), dir.file("b")};
  for (const auto& f : files) writeFile(f, Bytes(100, 0x55));
  ASSERT_EQ(h.select(files), S_OK);
  h.host->existingWindowTitles = {"Korvessan"};
  // One Yes answers the single confirmation that covers all three files.
  h.host->queueAnswer(MessageAnswer::Yes);
  EXPECT_EQ(h.invoke(commandVerb(4)), S_OK);
  ASSERT_FALSE(h.host->messages().empty());
  // Base names appear in drop-list order (c, a, b), not sorted.
  EXPECT_EQ(
      h.host->messages()[0].text,
      "Are you sure you want to wipe 3 file(s)?\n\n    c\n    a\n    b\n\nWiped files cannot be recovered.");
  // Files are wiped in the order the drop list gave them.
  EXPECT_EQ(h.host->progress().pathHistory, files);
  EXPECT_TRUE(dir.entries().empty());
  // The disable notice even though a "Korvessan" window exists.
  EXPECT_EQ(h.host->enableNotices(), (std::vector<std::pair<WindowRef, bool>>{{kFileManagerWindow, false},
                                                                              {kFileManagerWindow, true}}));
}

// Offsets 0–3 and 9 open a dialog that is cancelled; offset 4, wipe, gets No at its confirmation.
TEST(ContextMenuHandler, DeclinedOrCancelledCommandsEndWithSOkAndTheEnableNotice) {
  ScopedConfigHome config;
  TempDir dir;
  // Shaped as a password-encrypted file, so that Decrypt with password
  // opens its dialog.
  Bytes header(32, 0);
  header[0] = 2;
  writeFile(dir.file("a"), header);
  // Offset 9 is past the five commands; the dialog map below shows it runs the
  // encrypt-with-password dialog.
  for (uint16_t offset : {0, 1, 2, 3, 4, 9}) {
    HandlerUnderTest h;
    ASSERT_EQ(h.select({dir.file("a")}), S_OK);
    if (offset == 4)
      h.host->queueAnswer(MessageAnswer::No);
    else
      h.host->queueDialog([](ScriptedDialog& d) { d.click(IDCANCEL); });
    EXPECT_EQ(h.invoke(commandVerb(offset)), S_OK) << offset;
    // Nothing went ahead, so no progress window was made.
    EXPECT_FALSE(h.host->progress().created) << offset;
    // Even after a decline, the last notice re-enables the file manager window.
    EXPECT_EQ(h.host->enableNotices().back(), (std::pair<WindowRef, bool>{kFileManagerWindow, true}))
        << offset;
    // Dialogs have no parent window; an unknown offset encrypts.
    const std::map<uint16_t, std::vector<int>> dialogs = {{0, {encryptPassphraseTemplate().id}},
                                                          {1, {decryptPassphraseTemplate().id}},
                                                          {2, {encryptUserKeyTemplate().id}},
                                                          {3, {decryptUserKeyTemplate().id}},
                                                          {4, {}},
                                                          {9, {encryptPassphraseTemplate().id}}};
    EXPECT_EQ(h.host->dialogsRun(), dialogs.at(offset)) << offset;
    for (WindowRef parent : h.host->dialogParents()) EXPECT_EQ(parent, 0u) << offset;
  }
  // The file is untouched, and no output was left beside it.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"a"});
}

// Decrypt with password reads the file's header: a file encrypted with a
// user key opens the user-key dialog.
TEST(ContextMenuHandler, DecryptWithPasswordOnAUserKeyFileOpensTheUserKeyDialog) {
  ScopedConfigHome config;
  TempDir dir;
  const std::string source = dir.file("plain.txt");
  writeFile(source, Bytes{'h', 'i'});
  {
    // A separate host keeps this setup job's dialogs and messages out of the handler's records.
    ScriptedHost maker;
    JobRequest request;
    request.op = 2;
    // The job writes userkey.kvp from the plain file, using a 56-byte user key and an 8-byte iv.
    request.userKey = Bytes(56, 7);
    request.iv = Bytes(8, 1);
    request.outputName = "userkey.kvp";
    ASSERT_EQ(runJob(maker, {source}, request), 0);
  }
  HandlerUnderTest h;
  ASSERT_EQ(h.select({dir.file("userkey.kvp")}), S_OK);
  h.host->queueDialog([](ScriptedDialog& d) { d.click(IDCANCEL); });
  // Offset 1 is Decrypt with password, but the file's header sends it to the user-key dialog.
  EXPECT_EQ(h.invoke(commandVerb(1)), S_OK);
  EXPECT_EQ(h.host->dialogsRun(), std::vector<int>{decryptUserKeyTemplate().id});
  EXPECT_TRUE(h.host->messages().empty());
  // After the cancel, no decrypted output was written beside the two files.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"plain.txt", "userkey.kvp"}));
}

}  // namespace
}  // namespace kv::test
