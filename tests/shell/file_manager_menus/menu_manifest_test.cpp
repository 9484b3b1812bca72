// The list of what an install wrote.
#include "shell/file_manager_menus/menu_manifest.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

using shell::MenuManifest;

// Path values carry tab, newline and backslash, which the text form must escape for every field to
// read back unchanged.
TEST(MenuManifestTest, RoundTripsEveryField) {
  MenuManifest manifest;
  manifest.folders = {"/home/u/.local/share/nemo", "/home/u/a\tb\nc\\d"};
  manifest.files = {"/x/korvessan.desktop", "/y/Encrypt \\n \t me\n"};
  manifest.thunarPath = "/home/u/.config/Thunar/uca.xml";
  manifest.thunarCreated = true;
  manifest.thunarBaseDigest = shell::contentDigest("base");
  manifest.thunarIds = {"korvessan-menu-0", "korvessan-menu-1"};
  manifest.cajaPath = "/home/u/.config/caja-actions/caja-actions.conf";
  manifest.cajaCreated = false;
  manifest.cajaGroupAdded = true;
  MenuManifest back;
  std::string reason;
  ASSERT_EQ(shell::parseManifest(shell::formatManifest(manifest), back, reason), 0) << reason;
  EXPECT_EQ(back.folders, manifest.folders);
  EXPECT_EQ(back.files, manifest.files);
  EXPECT_EQ(back.thunarPath, manifest.thunarPath);
  EXPECT_EQ(back.thunarCreated, manifest.thunarCreated);
  EXPECT_EQ(back.thunarBaseDigest, manifest.thunarBaseDigest);
  EXPECT_EQ(back.thunarIds, manifest.thunarIds);
  EXPECT_EQ(back.cajaPath, manifest.cajaPath);
  EXPECT_EQ(back.cajaCreated, manifest.cajaCreated);
  EXPECT_EQ(back.cajaGroupAdded, manifest.cajaGroupAdded);
}

// Each text must be refused with status 1 and a non-empty reason. The cases cover empty text,
// another header version, a relative path, an extra field, an unknown escape, unparsable thunar
// fields, an unknown record kind, a short or relative caja record, and a last line with no
// newline.
TEST(MenuManifestTest, RefusesWhatItDidNotWrite) {
  const std::string header = "korvessan file-manager menus 1\n";
  const std::string cases[] = {
      "",
      "korvessan file-manager menus 2\n",
      header + "file\trelative/path\n",
      header + "file\t/a\t/b\n",
      header + "folder\t/a\\x\n",
      header + "thunar\t/uca.xml\tmaybe\t00\n",
      header + "unknown\t/a\n",
      header + "caja\t/caja-actions.conf\tcreated\n",
      header + "caja\trelative.conf\tcreated\tgroup-added\n",
      header + "file\t/a",
  };
  for (const std::string& text : cases) {
    MenuManifest manifest;
    std::string reason;
    EXPECT_EQ(shell::parseManifest(text, manifest, reason), 1) << text;
    EXPECT_NE(reason, "") << text;
  }
}

}  // namespace
}  // namespace kv::test
