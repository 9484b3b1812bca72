// Installing and removing the menus in scratch homes: what is left behind,
// what is merged, and what happens when something is in the way.
#include "shell/file_manager_menus/file_manager_menus.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <functional>

#include "menu_test_support.h"

namespace kv::test {
namespace {

using shell::DesktopFolders;
using shell::HandlerMenu;
using shell::ShellHostCommand;

// A user's own Thunar actions file with CRLF line endings, a comment, an entity, a CDATA section
// and no final newline, so the byte-for-byte checks below notice any rewriting. The second
// action's id "x-korvessan-menu-1" only resembles ours: countOf with "<unique-id>korvessan-menu-"
// does not count it, and removal must keep it.
const char kUserActions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!-- my actions -->\r\n"
    "<actions>\r\n"
    "<action>\r\n"
    "  <icon>utilities-terminal</icon>\r\n"
    "  <name xml:lang=\"de\">Terminal &amp; mehr</name>\r\n"
    "  <unique-id>1690000000000000-1</unique-id>\r\n"
    "  <command>exo-open --working-directory %f --launch TerminalEmulator</command>\r\n"
    "  <description><![CDATA[opens <a> terminal]]></description>\r\n"
    "  <patterns>*</patterns>\r\n"
    "  <startup-notify/>\r\n"
    "  <directories/>\r\n"
    "</action>\r\n"
    "<action><name>Count</name><unique-id>x-korvessan-menu-1</unique-id><command>wc %F</command>"
    "<patterns>*.txt</patterns><text-files/></action>\r\n"
    "</actions>";  // no final newline

// A system default in another style (LF, tab indents, final newline), found through the config
// dirs when the user has no uca.xml of their own.
const char kSystemActions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<name>Open Terminal Here</name>\n"
    "\t<unique-id>1-1</unique-id>\n\t<command>exo-open --launch TerminalEmulator</command>\n"
    "\t<patterns>*</patterns>\n\t<directories/>\n</action>\n</actions>\n";

class FileManagerMenusTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
  // Config dirs list a folder that is never created before "/etc/xdg", so finding the seeded
  // system default means searching past a missing first entry.
  DesktopFolders folders_{scratch_.path() + "/home/.config",
                          scratch_.path() + "/home/.local/share",
                          {scratch_.path() + "/etc/none", scratch_.path() + "/etc/xdg"}};
  // Tests below show that a relative host path or an empty handler name makes installation refuse
  // the menu.
  ShellHostCommand host_{"/usr/lib/korvessan/korvessan-shell-host", "Korvessan"};
  // Filled by install and remove; on failure the tests expect a single line that starts with the
  // failing file manager's name and the path in the way.
  std::string message_;

  std::string data(const std::string& rest) const { return folders_.dataHome + rest; }
  std::string config(const std::string& rest) const { return folders_.configHome + rest; }
  std::string uca() const { return config("/Thunar/uca.xml"); }
  // Returns 0 on success and 1 when something could not be written or understood, as the tests
  // below assert.
  int install(const HandlerMenu& menu = normalMenu()) {
    return shell::installFileManagerMenus(menu, host_, folders_, message_);
  }
  int remove() { return shell::removeFileManagerMenus(folders_, message_); }
  // Snapshot of the whole scratch folder, keyed by paths relative to its root (for example
  // "/home/.config/Thunar/uca.xml"), each entry carrying at least the file mode.
  TreeSnapshot tree() const { return snapshot(scratch_.path()); }

  // The user's own things in the folders the menus go to.
  void addUserFiles() {
    makeFolder(data("/kio/servicemenus"));
    writeFile(data("/kio/servicemenus/user.desktop"), "[Desktop Entry]\nType=Service\n", 0755);
    makeFolder(data("/file-manager/actions"));
    writeFile(data("/file-manager/actions/user.desktop"), "[Desktop Entry]\nType=Action\n");
    // A folder named like the menu title, so installing the Nautilus scripts must share it and
    // removal must leave "Mine" and the folder itself.
    makeFolder(data("/nautilus/scripts/Korvessan"));  // the user's folder of the same name
    writeFile(data("/nautilus/scripts/Korvessan/Mine"), "#!/bin/sh\n", 0700);
    writeFile(data("/nautilus/scripts/Other"), "#!/bin/sh\n", 0700);
    makeFolder(data("/nemo/actions"));
    writeFile(data("/nemo/actions/user.nemo_action"), "[Nemo Action]\n");
    makeFolder(data("/korvessan"));
    // Sits in the same folder as the list of written files ("/korvessan/file-manager-menus.list"
    // in the failure test), so removing the list must not remove this folder.
    writeFile(data("/korvessan/keys"), "key", 0600);
    makeFolder(config("/Thunar"));
    // Mode 0600 is checked after merging: the rewritten uca.xml must keep it.
    writeFile(uca(), kUserActions, 0600);
  }
};

// Drops the last command and the separator before it and renames the title, so a reinstall with it
// must delete files and rename the Nautilus scripts folder; uca.xml then holds 4 of our ids
// instead of 5.
HandlerMenu changedMenu() {
  HandlerMenu menu = normalMenu();
  menu.title = "Kv";
  menu.entries.pop_back();  // no Wipe
  menu.entries.pop_back();  // and its separator
  return menu;
}

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Searching again from at + 1 counts overlapping matches, e.g. countOf("aaa", "aa") is 2; the
  // parts searched for below cannot overlap, so this is a plain count.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(FileManagerMenusTest, RemoveLeavesExactlyThePreInstallTree) {
  const struct {
    const char* name;
    bool userFiles;
  } cases[] = {{"empty home", false}, {"user files in the same folders", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scratch folder per case, with folders_ pointed into it and snapshots taken of it
    // rather than of the fixture's tree().
    ScratchFolder scratch;
    folders_ = {scratch.path() + "/c", scratch.path() + "/d", {scratch.path() + "/xdg"}};
    if (c.userFiles) addUserFiles();
    const TreeSnapshot before = snapshot(scratch.path());
    ASSERT_EQ(install(), 0) << message_;
    const TreeSnapshot installed = snapshot(scratch.path());
    // Guards the last check: installing must change something, or the final equality would prove
    // nothing.
    EXPECT_NE(describeDifferences(before, installed), "");
    ASSERT_EQ(install(), 0) << message_;
    // A second identical install must leave every path, and its content, exactly as the first did.
    EXPECT_EQ(describeDifferences(installed, snapshot(scratch.path())), "") << "a second install is one set";
    ASSERT_EQ(remove(), 0) << message_;
    // Removal must restore the tree exactly, including the user's files that share folders with
    // ours.
    EXPECT_EQ(describeDifferences(before, snapshot(scratch.path())), "");
  }
}

TEST_F(FileManagerMenusTest, ReinstallReplacesTheEarlierMenu) {
  addUserFiles();
  const TreeSnapshot before = tree();
  ASSERT_EQ(install(), 0) << message_;
  ASSERT_EQ(install(changedMenu()), 0) << message_;
  const TreeSnapshot after = tree();
  // With Wipe gone from the menu, its Nemo action file from the first install must be deleted, not
  // left behind.
  EXPECT_EQ(after.count("/home/.local/share/nemo/actions/korvessan-4.nemo_action"), 0u);
  // The new title moves the scripts to "Kv"; the old script is gone while the user's
  // "Korvessan/Mine" stays, as the final comparison shows.
  EXPECT_EQ(after.count("/home/.local/share/nautilus/scripts/Korvessan/Wipe"), 0u);
  EXPECT_EQ(after.count("/home/.local/share/nautilus/scripts/Kv/Decrypt with user key"), 1u);
  const std::string actions = readFile(uca());
  // Four ids, not 5 + 4: the earlier actions were replaced, and each remaining one carries the new
  // title as its submenu.
  EXPECT_EQ(countOf(actions, "<unique-id>korvessan-menu-"), 4u);
  EXPECT_EQ(countOf(actions, "<submenu>Kv</submenu>"), 4u);
  ASSERT_EQ(remove(), 0) << message_;
  EXPECT_EQ(describeDifferences(before, tree()), "");
}

TEST_F(FileManagerMenusTest, RemoveWithNothingInstalledTouchesNothing) {
  addUserFiles();
  const TreeSnapshot before = tree();
  // With nothing installed, removal succeeds without a message and without touching the user's
  // files.
  EXPECT_EQ(remove(), 0);
  EXPECT_EQ(message_, "");
  EXPECT_EQ(describeDifferences(before, tree()), "");
}

TEST_F(FileManagerMenusTest, ThunarKeepsTheUsersActionsByteForByte) {
  addUserFiles();
  ASSERT_EQ(install(), 0) << message_;
  std::string merged = readFile(uca());
  EXPECT_EQ(tree().at("/home/.config/Thunar/uca.xml").mode, 0600u);
  // Everything of the user's file before its last "</actions>": our actions go after the user's
  // and before the closing tag.
  const std::string userPart =
      std::string(kUserActions).substr(0, std::string(kUserActions).rfind("</actions>"));
  EXPECT_EQ(merged.compare(0, userPart.size(), userPart), 0) << merged;
  // Five of ours; the user's "x-korvessan-menu-1" does not match the searched text.
  EXPECT_EQ(countOf(merged, "<unique-id>korvessan-menu-"), 5u);

  // Reinstalling with another host path must rewrite our actions in place: still five, each naming
  // only the new path.
  host_.hostPath = "/opt/kv/host";
  ASSERT_EQ(install(), 0) << message_;
  merged = readFile(uca());
  EXPECT_EQ(countOf(merged, "<unique-id>korvessan-menu-"), 5u);
  EXPECT_EQ(countOf(merged, "/opt/kv/host"), 5u);
  EXPECT_EQ(countOf(merged, "korvessan-shell-host"), 0u);

  // An action the user adds afterwards stays when ours go.
  const std::string added = "<action><name>Later</name><unique-id>2-2</unique-id></action>\r\n";
  // The first "<action>" in the merged file belongs to the user, so this action goes before all of
  // theirs.
  merged.insert(merged.find("<action>"), added);
  writeFile(uca(), merged, 0600);
  ASSERT_EQ(remove(), 0) << message_;
  std::string expected = kUserActions;
  expected.insert(expected.find("<action>"), added);
  // Removal gives back the original bytes plus the user's later addition: CRLF endings, comment,
  // CDATA and missing final newline all survive.
  EXPECT_EQ(readFile(uca()), expected);
}

TEST_F(FileManagerMenusTest, ThunarStartsFromTheSystemDefault) {
  // Only the second config dir holds a default; "/etc/none" does not exist.
  makeFolder(scratch_.path() + "/etc/xdg/Thunar");
  writeFile(scratch_.path() + "/etc/xdg/Thunar/uca.xml", kSystemActions);
  const TreeSnapshot before = tree();
  ASSERT_EQ(install(), 0) << message_;
  const std::string merged = readFile(uca());
  // The merged user file starts with the system default up to its closing tag, so the user's
  // uca.xml is seeded from it.
  EXPECT_EQ(merged.compare(0, std::string(kSystemActions).rfind("</actions>"), kSystemActions,
                           std::string(kSystemActions).rfind("</actions>")),
            0)
      << merged;
  EXPECT_EQ(countOf(merged, "<unique-id>korvessan-menu-"), 5u);
  ASSERT_EQ(remove(), 0) << message_;
  // An unchanged seeded copy counts as ours, so removal deletes it and ~/.config/Thunar again.
  EXPECT_EQ(describeDifferences(before, tree()), "") << "the seeded file goes again";

  // Once the user changed the seeded file, it is theirs and stays.
  ASSERT_EQ(install(), 0) << message_;
  std::string changed = readFile(uca());
  changed.insert(changed.find("<action>"), "<action><name>Mine</name></action>\n");
  writeFile(uca(), changed);
  // Reinstalling over the edited copy; afterwards removal strips only our actions and keeps the
  // file with the user's "Mine".
  ASSERT_EQ(install(), 0) << message_;
  ASSERT_EQ(remove(), 0) << message_;
  std::string expected = kSystemActions;
  expected.insert(expected.find("<action>"), "<action><name>Mine</name></action>\n");
  EXPECT_EQ(readFile(uca()), expected);
}

TEST_F(FileManagerMenusTest, AUcaXmlThatCannotBeUnderstoodIsLeftAlone) {
  const struct {
    const char* name;
    bool system;  // the broken file is the system default
    const char* content;
  } cases[] = {
      {"empty", false, ""},
      {"not XML", false, "just text\n"},
      {"unclosed action", false, "<actions><action><name>x</name></actions>"},
      {"other root", false, "<menu></menu>"},
      {"text after the root", false, "<actions></actions>x"},
      {"broken system default", true, "<actions><action>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    folders_ = {scratch.path() + "/c", scratch.path() + "/d", {scratch.path() + "/xdg"}};
    // Either the user's uca.xml or, for the system case, the default that would seed it.
    const std::string broken = c.system ? scratch.path() + "/xdg/Thunar/uca.xml" : uca();
    makeFolder(broken.substr(0, broken.rfind('/')));
    writeFile(broken, c.content);
    const TreeSnapshot before = snapshot(scratch.path());
    // Only Thunar fails, but install still reports failure for the whole call.
    EXPECT_EQ(install(), 1);
    EXPECT_EQ(message_.rfind("Thunar: " + broken + ": cannot be understood", 0), 0u) << message_;
    EXPECT_EQ(message_.find('\n'), std::string::npos) << "only Thunar failed: " << message_;
    const TreeSnapshot after = snapshot(scratch.path());
    // The broken file's entry (content and mode) must be the same after the failed install.
    EXPECT_EQ(after.at(broken.substr(scratch.path().size())),
              before.at(broken.substr(scratch.path().size())));
    // With a broken system default no user copy is created; in the other cases the broken file
    // itself is the user copy.
    EXPECT_EQ(after.count("/c/Thunar/uca.xml"), c.system ? 0u : 1u);
    EXPECT_EQ(after.count("/d/kio/servicemenus/korvessan.desktop"), 1u) << "the others are written";
    // Removal succeeds here with the broken file still in place, unlike the next test, where our
    // actions had been merged into uca.xml before it broke.
    ASSERT_EQ(remove(), 0) << message_;
    EXPECT_EQ(describeDifferences(before, snapshot(scratch.path())), "");
  }
}

TEST_F(FileManagerMenusTest, RemovalReportsAUcaXmlItCannotUnderstand) {
  addUserFiles();
  const TreeSnapshot before = tree();
  ASSERT_EQ(install(), 0) << message_;
  const std::string merged = readFile(uca());
  // Appending a fragment after the root makes the file unreadable to the merger, as the "text
  // after the root" case shows.
  writeFile(uca(), merged + "<broken", 0600);
  EXPECT_EQ(remove(), 1);
  EXPECT_EQ(message_.rfind("Thunar: " + uca() + ": cannot be understood", 0), 0u) << message_;
  // The unreadable file is left exactly as it is.
  EXPECT_EQ(readFile(uca()), merged + "<broken");
  // Thunar failing does not stop removal for the other file managers.
  EXPECT_EQ(tree().count("/home/.local/share/nemo/actions/korvessan-0.nemo_action"), 0u);
  // Once the file is readable again, a second removal finishes the job.
  writeFile(uca(), merged, 0600);
  // The second removal still knows about Thunar's part, so the list of written files must have
  // kept it after the failed removal.
  EXPECT_EQ(remove(), 0) << message_;
  EXPECT_EQ(describeDifferences(before, tree()), "");
}

// One file manager that cannot be written keeps nothing half written and
// is named in the message; the others get their menus. Only a failure that
// concerns them all (the list of what was written) leaves nothing changed.
TEST_F(FileManagerMenusTest, AFailingFileManagerIsNamedAndTheOthersAreWritten) {
  // One file of each file manager's menu, by name.
  const std::vector<std::pair<std::string, std::string>> written = {
      {"Dolphin", "/d/kio/servicemenus/korvessan.desktop"},
      {"PCManFM-Qt and Caja", "/d/file-manager/actions/korvessan.desktop"},
      {"Nautilus", "/d/nautilus/scripts/Korvessan/Encrypt with password"},
      {"Nemo", "/d/nemo/actions/korvessan-0.nemo_action"},
      {"Thunar", "/c/Thunar/uca.xml"},
  };
  const struct {
    const char* name;
    // With folder false the obstacle is a file holding "mine"; with true it is an empty folder.
    std::string obstacle;  // in the way as a file (or a folder where a file goes)
    bool folder;
    std::string fileManager;  // the one that fails; empty: all of them
  } cases[] = {
      {"user's file named like ours", "/d/kio/servicemenus/korvessan.desktop", false, "Dolphin"},
      {"folder where a Nautilus script must be", "/d/nautilus/scripts/Korvessan/Wipe", true, "Nautilus"},
      {"file where Nemo's folder must be", "/d/nemo", false, "Nemo"},
      {"file where Thunar's folder must be", "/c/Thunar", false, "Thunar"},
      {"folder where an action must be", "/d/file-manager/actions/korvessan-command-2.desktop", true,
       "PCManFM-Qt and Caja"},
      {"file where caja-actions' folder must be", "/c/caja-actions", false, "PCManFM-Qt and Caja"},
      {"folder where the list must be", "/d/korvessan/file-manager-menus.list", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    // No config dirs, so Thunar has no system default to seed from.
    folders_ = {scratch.path() + "/c", scratch.path() + "/d", {}};
    const std::string obstacle = scratch.path() + c.obstacle;
    // For a file obstacle only its parent folder is made here; the file itself is written on the
    // next line.
    makeFolder(c.folder ? obstacle : obstacle.substr(0, obstacle.rfind('/')));
    if (!c.folder) writeFile(obstacle, "mine");
    const TreeSnapshot before = snapshot(scratch.path());
    EXPECT_EQ(install(), 1);
    // A failure of the list of written files names only the path; every other failure is prefixed
    // by the file manager's name.
    const std::string prefix = c.fileManager.empty() ? obstacle : c.fileManager + ": " + obstacle;
    EXPECT_EQ(message_.rfind(prefix, 0), 0u) << message_;
    EXPECT_EQ(message_.find('\n'), std::string::npos) << message_;
    const TreeSnapshot after = snapshot(scratch.path());
    // The list concerns all file managers, so its failure must leave the tree unchanged.
    if (c.fileManager.empty()) {
      EXPECT_EQ(describeDifferences(before, after), "");
      continue;
    }
    for (const auto& [fileManager, file] : written) {
      if (fileManager == c.fileManager) {
        // In the Dolphin case the obstacle is that file manager's own target path and belongs to
        // the user, so it must stay.
        if (file != c.obstacle) {
          EXPECT_EQ(after.count(file), 0u) << file;
        }
      } else {
        EXPECT_EQ(after.count(file), 1u) << file;
      }
    }
    // Both parts of this file manager must be absent: neither its action files nor caja-actions'
    // order are written halfway.
    if (c.fileManager == "PCManFM-Qt and Caja") {
      EXPECT_EQ(after.count("/d/file-manager/actions/korvessan-command-0.desktop"), 0u);
      EXPECT_EQ(after.count("/c/caja-actions/caja-actions.conf"), 0u);
    }
    // What was written is listed: removal takes exactly that away again.
    ASSERT_EQ(remove(), 0) << message_;
    // Removal returns to the tree with the obstacle still present: only listed files are removed.
    EXPECT_EQ(describeDifferences(before, snapshot(scratch.path())), "");
  }
}

TEST_F(FileManagerMenusTest, AFailedReinstallKeepsTheEarlierMenu) {
  addUserFiles();
  ASSERT_EQ(install(), 0) << message_;
  const TreeSnapshot installed = tree();
  HandlerMenu bigger = changedMenu();
  // The new entry's offset 5 leads to "korvessan-5.nemo_action", which the folder on the next line
  // blocks.
  bigger.entries.push_back({false, "Shred", 5});
  makeFolder(data("/nemo/actions/korvessan-5.nemo_action"));
  const TreeSnapshot blocked = tree();
  EXPECT_EQ(install(bigger), 1);
  EXPECT_EQ(message_.rfind("Nemo: " + data("/nemo/actions/korvessan-5.nemo_action:"), 0), 0u) << message_;
  // Makes sure the blocking folder shows in the tree, so the comparison below covers it.
  EXPECT_NE(describeDifferences(installed, blocked), "");
  // Nemo keeps the earlier menu; the others have the new one.
  const TreeSnapshot after = tree();
  // Keeps only entries under the Nemo data folder, so that part of the tree can be compared alone.
  auto nemoFiles = [](const TreeSnapshot& snapshot) {
    TreeSnapshot files;
    for (const auto& [path, entry] : snapshot) {
      if (path.rfind("/home/.local/share/nemo/", 0) == 0) files.emplace(path, entry);
    }
    return files;
  };
  // The failed install leaves Nemo's files as they were, so the Wipe action (offset 4), which the
  // new menu lacks, stays.
  EXPECT_EQ(describeDifferences(nemoFiles(blocked), nemoFiles(after)), "");
  EXPECT_EQ(after.count("/home/.local/share/nemo/actions/korvessan-4.nemo_action"), 1u);
  EXPECT_EQ(after.count("/home/.local/share/nautilus/scripts/Kv/Shred"), 1u);
  EXPECT_EQ(after.count("/home/.local/share/nautilus/scripts/Korvessan/Wipe"), 0u);
  // Removal still finds the earlier Nemo actions.
  ASSERT_EQ(remove(), 0) << message_;
  // The list still names the earlier Nemo actions, so removal finds and deletes them although the
  // last install failed.
  EXPECT_EQ(tree().count("/home/.local/share/nemo/actions/korvessan-4.nemo_action"), 0u);
}

// A system default whose DOCTYPE declares its elements, as Debian's Thunar
// package installs it.
TEST_F(FileManagerMenusTest, ThunarStartsFromASystemDefaultWithDeclarations) {
  // The DOCTYPE with its internal subset replaces the plain prolog, followed by the same actions
  // as kSystemActions.
  const std::string declared =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE actions [\n"
      "  <!ELEMENT actions (action)+>\n"
      "  <!ELEMENT action (icon|patterns|name|unique-id|command|directories)*>\n"
      "  <!ATTLIST name xml:lang CDATA #IMPLIED>\n"
      "  <!ELEMENT directories EMPTY>\n"
      "]>\n" +
      std::string(kSystemActions).substr(std::string(kSystemActions).find("<actions>"));
  makeFolder(scratch_.path() + "/etc/xdg/Thunar");
  writeFile(scratch_.path() + "/etc/xdg/Thunar/uca.xml", declared);
  const TreeSnapshot before = tree();
  ASSERT_EQ(install(), 0) << message_;
  const std::string merged = readFile(uca());
  const size_t kept = declared.rfind("</actions>");
  // The merged copy must keep the declarations verbatim up to the closing tag.
  EXPECT_EQ(merged.compare(0, kept, declared, 0, kept), 0) << merged;
  EXPECT_EQ(countOf(merged, "<unique-id>korvessan-menu-"), 5u);
  ASSERT_EQ(remove(), 0) << message_;
  EXPECT_EQ(describeDifferences(before, tree()), "");
}

// caja-actions shows at the top level every id listed in its level-zero
// order, which it fills on its first start with every action it finds: the
// order must list our menu, and none of our commands.
TEST_F(FileManagerMenusTest, CajaActionsListsOurMenuAtTheTopLevel) {
  const struct {
    const char* name;
    // The expected texts show how the order key is rewritten: our five command ids collapse to
    // "korvessan" where the first one stood; an order without our ids is normalised to "id;" items
    // with "korvessan;" appended; a missing key becomes the first line of [runtime]; a missing
    // group is appended after a newline.
    const char* before;  // nullptr: no file yet
    const char* installed;
    const char* removed;  // nullptr: the file is gone again
  } cases[] = {
      {"no file", nullptr, "[runtime]\nitems-level-zero-order=korvessan;\n", nullptr},
      {"written by Caja's first start",
       "[runtime]\nitems-level-zero-order=mine-a;korvessan-command-0;korvessan-command-1;"
       "korvessan-command-2;korvessan-command-3;korvessan-command-4;mine-b;\nitems-list-order-mode="
       "ManualOrder\n",
       "[runtime]\nitems-level-zero-order=mine-a;korvessan;mine-b;\nitems-list-order-mode=ManualOrder\n",
       "[runtime]\nitems-level-zero-order=mine-a;mine-b;\nitems-list-order-mode=ManualOrder\n"},
      {"order without our ids", "[runtime]\r\nitems-level-zero-order = mine-a; mine-b\r\n",
       "[runtime]\r\nitems-level-zero-order=mine-a;mine-b;korvessan;\r\n",
       "[runtime]\r\nitems-level-zero-order=mine-a;mine-b;\r\n"},
      {"group without the order", "[other]\nx=1\n[runtime]\nitems-list-order-mode=AscendingOrder\n",
       "[other]\nx=1\n[runtime]\nitems-level-zero-order=korvessan;\nitems-list-order-mode=AscendingOrder\n",
       "[other]\nx=1\n[runtime]\nitems-list-order-mode=AscendingOrder\n"},
      {"no group", "[other]\nx=1",  // no final newline
       "[other]\nx=1\n[runtime]\nitems-level-zero-order=korvessan;\n", "[other]\nx=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    folders_ = {scratch.path() + "/c", scratch.path() + "/d", {}};
    const std::string conf = config("/caja-actions/caja-actions.conf");
    if (c.before != nullptr) {
      makeFolder(config("/caja-actions"));
      // Mode 0600 on an existing file must survive the rewrite, as checked below.
      writeFile(conf, c.before, 0600);
    }
    const TreeSnapshot before = snapshot(scratch.path());
    ASSERT_EQ(install(), 0) << message_;
    EXPECT_EQ(readFile(conf), c.installed);
    if (c.before != nullptr) {
      EXPECT_EQ(snapshot(scratch.path()).at("/c/caja-actions/caja-actions.conf").mode, 0600u);
    }
    // The menu entry's file is named after the id the order lists.
    EXPECT_EQ(snapshot(scratch.path()).count("/d/file-manager/actions/korvessan.desktop"), 1u);
    // Caja lists our commands again (its order editor, or a start without
    // the key): the next install puts the menu back in their place.
    std::string relisted = readFile(conf);
    const size_t menu = relisted.find("korvessan;");
    // Puts command ids around the menu id; the next install must drop them and keep the menu id in
    // its place, giving the same text as before.
    relisted.replace(menu, std::strlen("korvessan;"), "korvessan-command-0;korvessan;korvessan-command-4;");
    writeFile(conf, relisted, 0600);
    ASSERT_EQ(install(), 0) << message_;
    EXPECT_EQ(readFile(conf), c.installed);
    ASSERT_EQ(remove(), 0) << message_;
    // Without a file before, removal deletes the file and folder it made; otherwise it only takes
    // "korvessan;" out of the order, leaving any normalisation.
    if (c.removed == nullptr) {
      EXPECT_EQ(describeDifferences(before, snapshot(scratch.path())), "");
    } else {
      EXPECT_EQ(readFile(conf), c.removed);
    }
  }
}

// The actions' reinstall fails: caja-actions' order keeps our menu, and
// removal still takes it out again.
TEST_F(FileManagerMenusTest, AFailedReinstallOfTheActionsKeepsCajasOrderListed) {
  const TreeSnapshot before = tree();
  ASSERT_EQ(install(), 0) << message_;
  HandlerMenu bigger = normalMenu();
  bigger.entries.push_back({false, "Shred", 5});
  // A folder where a new action file must go makes the PCManFM-Qt and Caja part fail.
  makeFolder(data("/file-manager/actions/korvessan-command-5.desktop"));
  EXPECT_EQ(install(bigger), 1);
  EXPECT_EQ(
      message_.rfind("PCManFM-Qt and Caja: " + data("/file-manager/actions/korvessan-command-5.desktop"), 0),
      0u)
      << message_;
  // The order written by the first install is still there, listing our menu.
  EXPECT_EQ(readFile(config("/caja-actions/caja-actions.conf")),
            "[runtime]\nitems-level-zero-order=korvessan;\n");
  ::rmdir(data("/file-manager/actions/korvessan-command-5.desktop").c_str());
  ASSERT_EQ(remove(), 0) << message_;
  EXPECT_EQ(describeDifferences(before, tree()), "");
}

TEST_F(FileManagerMenusTest, AMenuTheWritersCannotUseIsRefused) {
  const struct {
    const char* name;
    // Changes a valid menu or host command into one the installer must refuse.
    std::function<void(HandlerMenu&, ShellHostCommand&)> spoil;
  } cases[] = {
      {"no title", [](HandlerMenu& m, ShellHostCommand&) { m.title.clear(); }},
      {"no commands",
       [](HandlerMenu& m, ShellHostCommand&) {
         // A single entry flagged true with no text and offset -1 leaves the menu without any
         // command.
         m.entries = {{true, "", -1}};
       }},
      {"item without text", [](HandlerMenu& m, ShellHostCommand&) { m.entries[1].text.clear(); }},
      {"NUL in a text",
       [](HandlerMenu& m, ShellHostCommand&) { m.entries[1].text = std::string("a\0b", 3); }},
      {"repeated text", [](HandlerMenu& m, ShellHostCommand&) { m.entries[1].text = m.entries[0].text; }},
      {"repeated offset", [](HandlerMenu& m, ShellHostCommand&) { m.entries[1].commandOffset = 0; }},
      {"item without command", [](HandlerMenu& m, ShellHostCommand&) { m.entries[1].commandOffset = -1; }},
      {"relative host path", [](HandlerMenu&, ShellHostCommand& h) { h.hostPath = "bin/host"; }},
      {"no handler name", [](HandlerMenu&, ShellHostCommand& h) { h.handlerName.clear(); }},
  };
  // Taken once for all cases: no refused menu may write anything, so checks come before any file
  // is written.
  const TreeSnapshot before = tree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerMenu menu = normalMenu();
    ShellHostCommand host = host_;
    c.spoil(menu, host);
    // Each refused menu returns 1 with a non-empty message.
    EXPECT_EQ(shell::installFileManagerMenus(menu, host, folders_, message_), 1);
    EXPECT_NE(message_, "");
  }
  EXPECT_EQ(describeDifferences(before, tree()), "");
}

TEST(DesktopFoldersTest, FromEnvironment) {
  const struct {
    const char* home;
    const char* configHome;
    const char* dataHome;
    const char* configDirs;
    bool ok;
    // The cases show the rules: trailing slashes are dropped, relative XDG values are ignored (or
    // fall back to HOME), an empty or missing config dirs list becomes "/etc/xdg", and without a
    // usable HOME or data home the call fails.
    DesktopFolders expected;
  } cases[] = {
      {"/home/u", nullptr, nullptr, nullptr, true, {"/home/u/.config", "/home/u/.local/share", {"/etc/xdg"}}},
      {"/home/u/", "/cfg/", "/dat", "/a:rel:/b/", true, {"/cfg", "/dat", {"/a", "/b"}}},
      {nullptr, "/cfg", "/dat", "", true, {"/cfg", "/dat", {"/etc/xdg"}}},
      {"/home/u",
       "relative",
       nullptr,
       nullptr,
       true,
       {"/home/u/.config", "/home/u/.local/share", {"/etc/xdg"}}},
      {nullptr, "/cfg", nullptr, nullptr, false, {}},
      {"relative", nullptr, nullptr, nullptr, false, {}},
  };
  // A null value unsets the variable, so each case controls all four variables.
  auto set = [](const char* name, const char* value) {
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  };
  for (const auto& c : cases) {
    set("HOME", c.home);
    set("XDG_CONFIG_HOME", c.configHome);
    set("XDG_DATA_HOME", c.dataHome);
    set("XDG_CONFIG_DIRS", c.configDirs);
    // Prefilled with other values, so the checks prove every field is overwritten, also on
    // failure, where all three end up empty.
    DesktopFolders folders{"x", "y", {"z"}};
    EXPECT_EQ(DesktopFolders::fromEnvironment(folders), c.ok) << (c.home ? c.home : "-");
    EXPECT_EQ(folders.configHome, c.expected.configHome);
    EXPECT_EQ(folders.dataHome, c.expected.dataHome);
    EXPECT_EQ(folders.configDirs, c.expected.configDirs);
  }
}

}  // namespace
}  // namespace kv::test
