// Each format read back the way its file manager reads it: labels, order,
// separators, and the arguments the host finally receives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "menu_test_support.h"
#include "shell/file_manager_menus/file_manager_menus.h"

namespace kv::test {
namespace {

namespace fs = std::filesystem;
using shell::DesktopFolders;
using shell::HandlerMenu;
using shell::ShellHostCommand;

// Selected files with the characters launchers have to protect.
const std::vector<std::string> kFiles = {"/data/a b.txt", "/data/it's \"x\" $y %F \\z.txt"};

struct Shown {
  bool separator = false;
  std::string label;
  std::vector<std::string> arguments;  // as the host receives them
};

struct ShownMenu {
  std::string title;  // empty where the format has no submenu
  std::vector<Shown> items;
};

struct Setup {
  DesktopFolders folders;
  std::string record;  // where the recording host writes its arguments
};

// Splits on the separator and keeps empty fields between two separators, but a trailing separator
// adds no empty field. For example, "a;;b" gives {"a", "", "b"}, "a;b;" gives {"a", "b"}, and an
// empty list gives nothing.
std::vector<std::string> split(const std::string& list, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(separator, start);
    if (end == std::string::npos) end = list.size();
    out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Expands with no selected files, so "%%" becomes "%" and "%F" becomes nothing. Any other code
// after "%" fails the expectation and gives an empty label.
std::string withoutDoubledPercents(const std::string& text) {
  const auto expanded = expandFieldCodes(text, {});
  EXPECT_TRUE(expanded.has_value()) << "stray field code in: " << text;
  return expanded.value_or("");
}

// Reads an Exec value the way a desktop-entry launcher would, with kFiles selected. On failure it
// returns an empty vector, so the later comparison reports the mismatch.
std::vector<std::string> execArguments(const std::string& exec) {
  const auto arguments = launchArguments(exec, kFiles);
  EXPECT_TRUE(arguments.has_value()) << "cannot launch: " << exec;
  return arguments.value_or(std::vector<std::string>());
}

// The old record is removed first, so a program that never reaches the host cannot leave the
// previous item's arguments behind to be read as its own.
std::vector<std::string> runAndRecord(const Setup& setup, const std::vector<std::string>& argv) {
  fs::remove(setup.record);
  EXPECT_EQ(runProgram(argv), 0) << argv[0];
  return recordedArguments(setup.record);
}

// Items come in the order of the Actions list, and "_SEPARATOR_" ids become separators. Each Exec
// is parsed rather than run.
ShownMenu readDolphin(const Setup& setup) {
  KeyFile file = parseKeyFile(readFile(setup.folders.dataHome + "/kio/servicemenus/korvessan.desktop"));
  auto& entry = file["Desktop Entry"];
  EXPECT_EQ(entry["Type"], "Service");
  EXPECT_EQ(entry["X-KDE-ServiceTypes"], "KonqPopupMenu/Plugin");
  EXPECT_EQ(entry["MimeType"], "all/allfiles;inode/directory;");
  ShownMenu menu{entry["X-KDE-Submenu"], {}};
  for (const std::string& id : split(entry["Actions"], ';')) {
    if (id == "_SEPARATOR_") {
      menu.items.push_back({true, "", {}});
      continue;
    }
    auto& action = file["Desktop Action " + id];
    menu.items.push_back({false, action["Name"], execArguments(action["Exec"])});
  }
  return menu;
}

// The menu file names its items in ItemsList, and each id is a separate ".desktop" file in the
// same folder. Names pass through withoutDoubledPercents, so a literal "%" has to be written as
// "%%".
ShownMenu readFileManagerActions(const Setup& setup) {
  const std::string folder = setup.folders.dataHome + "/file-manager/actions/";
  KeyFile file = parseKeyFile(readFile(folder + "korvessan.desktop"));
  auto& entry = file["Desktop Entry"];
  EXPECT_EQ(entry["Type"], "Menu");
  ShownMenu menu{withoutDoubledPercents(entry["Name"]), {}};
  for (const std::string& id : split(entry["ItemsList"], ';')) {
    if (id == "SEPARATOR") {
      menu.items.push_back({true, "", {}});
      continue;
    }
    KeyFile action = parseKeyFile(readFile(folder + id + ".desktop"));
    EXPECT_EQ(action["Desktop Entry"]["Type"], "Action");
    const std::vector<std::string> profiles = split(action["Desktop Entry"]["Profiles"], ';');
    // Exactly one profile per action is expected, and its name selects the "X-Action-Profile"
    // group holding the Exec line.
    EXPECT_EQ(profiles.size(), 1u);
    auto& profile = action["X-Action-Profile " + profiles.at(0)];
    EXPECT_EQ(profile["MimeTypes"], "all/allfiles;inode/directory;");
    EXPECT_EQ(profile["SelectionCount"], ">0");
    menu.items.push_back(
        {false, withoutDoubledPercents(action["Desktop Entry"]["Name"]), execArguments(profile["Exec"])});
  }
  return menu;
}

// Nautilus shows a folder of scripts as a submenu, sorted by name.
ShownMenu readNautilus(const Setup& setup) {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(setup.folders.dataHome + "/nautilus/scripts")) {
    folders.push_back(entry.path());
  }
  // Exactly one subfolder is expected, and its name is the submenu title; the early return avoids
  // indexing an empty vector.
  EXPECT_EQ(folders.size(), 1u);
  if (folders.empty()) return {};
  ShownMenu menu{folders[0].filename().string(), {}};
  std::vector<fs::path> scripts;
  for (const auto& entry : fs::directory_iterator(folders[0])) scripts.push_back(entry.path());
  // directory_iterator gives no fixed order, so scripts are sorted by path, which within one
  // folder means by name.
  std::sort(scripts.begin(), scripts.end());
  for (const fs::path& script : scripts) {
    // Scripts are started directly through execv, so they must carry the owner execute bit.
    EXPECT_EQ(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::owner_exec) << script;
    // The script receives the selected files as its arguments, and what the recording host then
    // receives is what is compared.
    std::vector<std::string> argv = {script.string()};
    argv.insert(argv.end(), kFiles.begin(), kFiles.end());
    menu.items.push_back({false, script.filename().string(), runAndRecord(setup, argv)});
  }
  return menu;
}

// Nemo lists actions at top level, by file name.
ShownMenu readNemo(const Setup& setup) {
  std::vector<fs::path> actions;
  for (const auto& entry : fs::directory_iterator(setup.folders.dataHome + "/nemo/actions")) {
    actions.push_back(entry.path());
  }
  // Sorted by path, so the items do not depend on directory listing order.
  std::sort(actions.begin(), actions.end());
  ShownMenu menu;
  for (const fs::path& path : actions) {
    EXPECT_EQ(path.extension(), ".nemo_action");
    KeyFile file = parseKeyFile(readFile(path.string()));
    auto& action = file["Nemo Action"];
    EXPECT_EQ(action["Selection"], "notnone");
    EXPECT_EQ(action["Extensions"], "any;");
    // No submenu exists here; formatCases expects each name prefixed with the menu title instead.
    menu.items.push_back({false, withoutDoubledPercents(action["Name"]), execArguments(action["Exec"])});
  }
  return menu;
}

// Decodes only the five predefined XML entities; any other entity is dropped entirely. For
// example, "a&amp;lt;" becomes "a&lt;", because decoding makes a single pass.
std::string xmlDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const size_t semi = text.find(';', i);
    const std::string entity = text.substr(i, semi - i + 1);
    if (entity == "&amp;") out += '&';
    if (entity == "&lt;") out += '<';
    if (entity == "&gt;") out += '>';
    if (entity == "&quot;") out += '"';
    if (entity == "&apos;") out += '\'';
    i = semi;
  }
  return out;
}

// Takes the text between the first opening tag and the first closing tag of that name,
// entity-decoded. A missing opening tag fails the expectation and gives "".
std::string element(const std::string& action, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t start = action.find(open);
  const size_t end = action.find("</" + name + ">");
  EXPECT_NE(start, std::string::npos) << name;
  if (start == std::string::npos || end == std::string::npos) return "";
  return xmlDecoded(action.substr(start + open.size(), end - start - open.size()));
}

// Thunar shows the actions of one <submenu> in file order; it replaces
// %F and %% itself and runs the command with /bin/sh -c.
ShownMenu readThunar(const Setup& setup) {
  const std::string text = readFile(setup.folders.configHome + "/Thunar/uca.xml");
  ShownMenu menu;
  size_t at = 0;
  // Each pass slices one action. Setting at to that action's closing tag makes the next search
  // start after it.
  while ((at = text.find("<action>", at)) != std::string::npos) {
    const size_t end = text.find("</action>", at);
    const std::string action = text.substr(at, end - at);
    at = end;
    // The "*" pattern and all six file-type flags are required, so the action applies to any
    // selection.
    EXPECT_EQ(element(action, "patterns"), "*");
    for (const char* type : {"<directories/>", "<audio-files/>", "<image-files/>", "<other-files/>",
                             "<text-files/>", "<video-files/>"}) {
      EXPECT_NE(action.find(type), std::string::npos) << type;
    }
    // The first action's submenu becomes the title, and every later action must name the same
    // submenu, so all items land in one submenu.
    if (menu.items.empty()) menu.title = element(action, "submenu");
    EXPECT_EQ(element(action, "submenu"), menu.title);
    // Expands %F into single-quoted files and %% into %, then runs the line through "/bin/sh -c"
    // so the host records what the shell actually passed.
    const auto line = expandFieldCodes(element(action, "command"), kFiles);
    EXPECT_TRUE(line.has_value());
    menu.items.push_back(
        {false, element(action, "name"), runAndRecord(setup, {"/bin/sh", "-c", line.value_or("")})});
  }
  return menu;
}

// Describes one format. If keepsOrder is false, both lists are sorted by label before comparing.
// If hasSeparators is false, menu separators are expected to vanish. If hasSubmenu is false, the
// title must be empty. label maps the menu title and an entry's text to what the file manager
// shows.
struct FormatCase {
  const char* name;
  std::function<ShownMenu(const Setup&)> read;
  bool keepsOrder;
  bool hasSeparators;
  bool hasSubmenu;
  std::function<std::string(const std::string& title, const std::string& text)> label;
};

std::string asFileName(std::string text) {
  // A file name cannot hold '/', so each one is replaced with the three-byte sequence. For
  // example, "a/b\\c" keeps "a" and "b\\c" around those bytes.
  for (size_t at; (at = text.find('/')) != std::string::npos;) text.replace(at, 1, "\xE2\x88\x95");
  return text;
}

const std::vector<FormatCase>& formatCases() {
  // Built once. Nautilus labels are script file names and Nemo labels carry the title, because
  // Nemo has no submenu.
  static const std::vector<FormatCase> cases = {
      {"Dolphin", readDolphin, true, true, true, [](auto&, auto& text) { return text; }},
      {"file-manager actions", readFileManagerActions, true, true, true,
       [](auto&, auto& text) { return text; }},
      {"Thunar", readThunar, true, false, true, [](auto&, auto& text) { return text; }},
      {"Nautilus", readNautilus, false, false, true, [](auto&, auto& text) { return asFileName(text); }},
      {"Nemo", readNemo, false, false, false, [](auto& title, auto& text) { return title + ": " + text; }},
  };
  return cases;
}

// Host path, then "--handler" with the handler name, "--command" with the entry's offset, "--",
// then every selected file. For example, "Encrypt with user key" in normalMenu sends offset 2.
std::vector<std::string> expectedArguments(const ShellHostCommand& host, int offset) {
  std::vector<std::string> out = {host.hostPath,          "--handler", host.handlerName, "--command",
                                  std::to_string(offset), "--"};
  out.insert(out.end(), kFiles.begin(), kFiles.end());
  return out;
}

// Compares labels only; used to sort both lists for formats that do not keep order.
bool before(const Shown& a, const Shown& b) { return a.label < b.label; }

void expectEveryFormatShows(const HandlerMenu& menu, const ShellHostCommand& host) {
  ScratchFolder scratch;
  // Config and data folders live in the scratch folder, and argv records go to its "argv" file.
  Setup setup{{scratch.path() + "/config", scratch.path() + "/data", {}}, scratch.path() + "/argv"};
  // The recording host reads KV_ARGV_RECORD at run time, and children inherit it, so every run
  // writes into setup.record.
  ASSERT_EQ(::setenv("KV_ARGV_RECORD", setup.record.c_str(), 1), 0);
  std::string message;
  // Installs every format once; each format is then read back from the same folders.
  ASSERT_EQ(shell::installFileManagerMenus(menu, host, setup.folders, message), 0) << message;

  for (const FormatCase& format : formatCases()) {
    SCOPED_TRACE(format.name);
    std::vector<Shown> expected;
    for (const auto& entry : menu.entries) {
      // A separator entry is expected only where the format can show one; other entries always
      // give an item.
      if (entry.separator && format.hasSeparators) expected.push_back({true, "", {}});
      if (!entry.separator) {
        expected.push_back(
            {false, format.label(menu.title, entry.text), expectedArguments(host, entry.commandOffset)});
      }
    }
    ShownMenu shown = format.read(setup);
    if (!format.keepsOrder) {
      std::sort(expected.begin(), expected.end(), before);
      std::sort(shown.items.begin(), shown.items.end(), before);
    }
    // The title goes through the same label mapping as the entries, so Nautilus expects the
    // file-name form of the title.
    EXPECT_EQ(shown.title, format.hasSubmenu ? format.label(menu.title, menu.title) : "");
    // Asserted, so the indexed loop below never reads past the shown items.
    ASSERT_EQ(shown.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(shown.items[i].separator, expected[i].separator) << "item " << i;
      EXPECT_EQ(shown.items[i].label, expected[i].label) << "item " << i;
      EXPECT_EQ(shown.items[i].arguments, expected[i].arguments) << "item " << i;
    }
  }
}

TEST(MenuFormatsTest, EveryFormatShowsTheHandlersMenu) {
  ScratchFolder hostFolder;
  const std::string hostPath = hostFolder.path() + "/korvessan-shell-host";
  writeRecordingHost(hostPath);
  // The plain case: normalMenu and a host path with no special characters.
  expectEveryFormatShows(normalMenu(), {hostPath, "Korvessan"});
}

TEST(MenuFormatsTest, NastyHostPathAndTextsSurviveEveryFormat) {
  ScratchFolder hostFolder;
  // Characters each format's quoting must protect, in folder and file names.
  const std::string folder = hostFolder.path() + "/it's \"q\" $HOME `x` 100% %F \\b;#&|*?~<>(\t)\nend";
  makeFolder(folder);
  // A host file name carrying "$1" and "%%", which must not be expanded by any launcher.
  const std::string hostPath = folder + "/kv host$1 %%";
  writeRecordingHost(hostPath);
  HandlerMenu menu = normalMenu();
  // Indices 0, 1, 3 and 4 are the non-separator entries of normalMenu. Their texts add '/', '&',
  // '<', '%F', '$' and edge spaces.
  menu.title = "Korv/essan 100% \"safe\" & <co>";
  menu.entries[0].text = "Encrypt & <sign> 'now'";
  menu.entries[1].text = "50% off %F $HOME `x`";
  menu.entries[3].text = "a/b\\c";
  menu.entries[4].text = " spaced ";
  expectEveryFormatShows(menu, {hostPath, "Kor'v\"ess\"$a\\b%an`(x)"});
}

}  // namespace
}  // namespace kv::test
