// The output-location buttons, which the user-key encryption dialog and the
// Encryption page share: the same controls, the same rule.
#include "engine/dialogs/output_browse.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/dialogs/options_page.h"
#include "engine/dialogs/user_key_dialogs.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace kv::test {
namespace {

static_assert(EncryptUserKeyDialog::kOutputFileBox == DialogMethods::kOutputFileBox &&
              EncryptUserKeyDialog::kOutputDirBox == DialogMethods::kOutputDirBox &&
              EncryptUserKeyDialog::kBrowseFile == DialogMethods::kBrowseFile &&
              EncryptUserKeyDialog::kBrowseDir == DialogMethods::kBrowseDir);

constexpr int kNameBox = DialogMethods::kOutputFileBox, kDirBox = DialogMethods::kOutputDirBox;
constexpr int kBrowseFile = DialogMethods::kBrowseFile, kBrowseDir = DialogMethods::kBrowseDir;

struct Output {
  std::string name, directory;
};

// Runs `body` in the dialog of `where` opened for "/in/Report.TXT", closes
// it with OK and returns the output location it handed back.
Output runIn(const std::string& where, ScriptedHost& host, const std::function<void(ScriptedDialog&)>& body) {
  if (where == "user-key dialog") {
    KeyMaterial keys;
    JobSettings job(2);
    EncryptUserKeyDialog dialog(0, &keys, &job, "/in/Report.TXT", 1);
    host.queueDialog([&](ScriptedDialog& d) {
      body(d);
      d.click(EncryptUserKeyDialog::kGenerate);  // a key to encrypt with
      d.click(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(host), IDOK);
    return {job.outputName, job.outputDir};
  }
  OptionsPage sheet("Preferences", "/in/Report.TXT", 1, 0);
  host.queueSheet([&](ScriptedSheet& s) {
    auto page = s.page(0);
    body(page);
    EXPECT_TRUE(s.ok());
  });
  EXPECT_EQ(sheet.DoModal(host), IDOK);
  return {sheet.methods().outputName, sheet.methods().outputDir};
}

const char* const kDialogs[] = {"user-key dialog", "Encryption page"};

TEST(BrowseOutputFile, BothButtonsProposeTheBoxInASaveDialog) {
  for (const char* where : kDialogs) {
    ScopedConfigHome config;
    ScriptedHost host;
    host.queueSaveDialog(std::nullopt);  // cancelled: nothing changes
    host.queueSaveDialog("/out/Chosen.KVP");
    const Output out = runIn(where, host, [](ScriptedDialog& d) {
      EXPECT_EQ(d.text(kNameBox), "Report.kvp");
      d.type(kNameBox, "Typed Name.kvp");  // the box keeps what is typed
      d.click(kBrowseFile);
      EXPECT_EQ(d.text(kNameBox), "Typed Name.kvp");
      EXPECT_EQ(d.text(kDirBox), "/in/");
      d.click(kBrowseFile);
      EXPECT_EQ(d.text(kNameBox), "Chosen.KVP");
      EXPECT_EQ(d.text(kDirBox), "/out/");
    });
    EXPECT_EQ(out.name, "Chosen.KVP") << where;
    EXPECT_EQ(out.directory, "/out/") << where;
    EXPECT_TRUE(host.openRequests().empty()) << where;
    const auto requests = host.saveRequests();
    ASSERT_EQ(requests.size(), 2u) << where;
    for (const auto& r : requests) {
      EXPECT_EQ(r.fileName, "Typed Name.kvp") << where;
      EXPECT_EQ(r.initialDirectory, "/in/") << where;
      EXPECT_EQ(r.defaultExtension, "kvp") << where;
      EXPECT_EQ(r.selectedFilter, 0) << where;
      ASSERT_EQ(r.filters.size(), 2u) << where;
      EXPECT_EQ(r.filters[0], std::make_pair(std::string("All files (*.*)"), std::string("*.*")));
      EXPECT_EQ(r.filters[1],
                std::make_pair(std::string("Korvessan encrypted files (*.kvp)"), std::string("*.kvp")));
      EXPECT_TRUE(r.promptOverwrite) << where;
      EXPECT_FALSE(r.pathMustExist) << where;
      EXPECT_NE(r.owner, 0u) << where;  // the running dialog
    }
  }
}

TEST(BrowseOutputFolder, BothButtonsAskForTheOutputFolderAndEndItWithASlash) {
  const struct {
    std::optional<std::string> answer;
    std::string shown;
  } answers[] = {
      {"/picked", "/picked/"}, {"/already/", "/already/"}, {std::nullopt, "/already/"}, {"", "/already/"}};
  for (const char* where : kDialogs) {
    ScopedConfigHome config;
    ScriptedHost host;
    for (const auto& a : answers) host.queueFolder(a.answer);
    const Output out = runIn(where, host, [&](ScriptedDialog& d) {
      for (const auto& a : answers) {
        d.click(kBrowseDir);
        EXPECT_EQ(d.text(kDirBox), a.shown) << where;
        EXPECT_EQ(d.text(kNameBox), "Report.kvp") << where;
      }
    });
    EXPECT_EQ(out.directory, "/already/") << where;
    EXPECT_EQ(out.name, "Report.kvp") << where;
    EXPECT_EQ(host.folderTitles(), std::vector<std::string>(4, "Select output folder.")) << where;
  }
}

}  // namespace
}  // namespace kv::test
