/*
 * Runs OptionsPage, a two-page sheet, modally against a ScriptedHost whose queued script clicks,
 * types and presses OK or Cancel. Each test then checks what the sheet wrote to the current user's
 * registry store. Page 0 holds the cipher and mode radios, the output fields and the wipe box.
 * Page 1 holds the round counts, compression and the other flags. The tests that run cases in a
 * loop give each case a fresh store through ScopedConfigHome.
 */
#include "engine/dialogs/options_page.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/job/job_settings.h"
#include "engine/settings/settings.h"
#include "platform/registry.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace kv::test {
namespace {

using M = DialogMethods;
using A = DialogAdvanced;

// Reads the stored method number back through ReadMethodSetting into a fresh JobSettings.
uint8_t storedMode() {
  JobSettings job(0);
  ReadMethodSetting(job);
  return job.method;
}

// Stores one byte value as a hand-edited or older store could hold it.
void storeByte(const char* name, uint8_t value) {
  // Writes straight to the registry, bypassing the sheet, so a test can start from any byte,
  // including one the sheet would never write.
  RegValue v;
  v.type = RegType::Binary;
  v.data = {value};
  ASSERT_EQ(registrySetValue(Hive::CurrentUser, setting::kKeyPath, name, v, true), RegStatus::Ok);
}

// The script is queued before DoModal, which runs it while the sheet is open.
int runSheet(OptionsPage& sheet, std::function<void(ScriptedSheet&)> script, ScriptedHost& host) {
  host.queueSheet(std::move(script));
  return sheet.DoModal(host);
}

TEST(OptionsPage, RadiosFollowTheStoredMethodAndSaveTheirNumbers) {
  const struct {
    uint8_t stored;
    int cipherRadio, modeRadio;
    std::vector<int> clicks;
    uint8_t saved;
  } cases[] = {
      {14, M::kIdea, M::kCbc, {M::kRc5, M::kCfb}, 20},
      {1, M::kBlowfish, M::kEcb, {M::kOfb}, 3},  // the fourth radio saves mode 3
      {7, M::kCast, M::kOfb, {M::kGost}, 11},
      {20, M::kRc5, M::kCfb, {}, 20},
      // A stored number that names no method opens as the first-run method,
      // so a cipher click alone can never save a number without a mode.
      {0, M::kBlowfish, M::kCbc, {M::kGost}, 10},
      {25, M::kBlowfish, M::kCbc, {}, 2},
  };
  // Every case fits number = 4 * cipher position + mode position + 1, with ciphers ordered
  // Blowfish, CAST, GOST, IDEA, RC5 and modes ordered ECB, CBC, OFB, CFB. For example, IDEA CBC is
  // 4*3 + 1 + 1 = 14, and RC5 CFB is 4*4 + 3 + 1 = 20.
  for (const auto& c : cases) {
    ScopedConfigHome config;
    storeByte(setting::kMode, c.stored);
    OptionsPage sheet("Preferences", "", 0, 0);
    ScriptedHost host;
    runSheet(
        sheet,
        [&](ScriptedSheet& s) {
          auto page = s.page(0);
          for (int id :
               {M::kBlowfish, M::kCast, M::kGost, M::kIdea, M::kRc5, M::kEcb, M::kCbc, M::kOfb, M::kCfb}) {
            // Exactly the stored cipher's radio and mode's radio are checked.
            EXPECT_EQ(page.checked(id), id == c.cipherRadio || id == c.modeRadio)
                << int(c.stored) << " " << id;
          }
          for (int id : c.clicks) page.click(id);
          // ok() presses OK, which saves; the number is read back after DoModal returns.
          EXPECT_TRUE(s.ok());
        },
        host);
    EXPECT_EQ(storedMode(), c.saved) << int(c.stored);
  }
}

TEST(OptionsPage, CancelWritesNothing) {
  ScopedConfigHome config;
  // Stores something first, so the comparison covers a hive that already exists.
  ASSERT_TRUE(writeEncryptionPageSettings(14, 0));
  // Compares raw file bytes, so any write at all would show, even one of equal values.
  const Bytes hive = readFile(hiveFilePath(Hive::CurrentUser));
  OptionsPage sheet("Preferences", "", 0, 0);
  ScriptedHost host;
  runSheet(
      sheet,
      [](ScriptedSheet& s) {
        s.page(0).click(M::kGost);
        s.page(0).click(M::kWipeBox);
        ASSERT_TRUE(s.switchTo(1));
        s.page(1).type(A::kKeyRoundsBox, "5");
        s.cancel();
      },
      host);
  EXPECT_EQ(readFile(hiveFilePath(Hive::CurrentUser)), hive);
}

TEST(OptionsPage, OutputFieldsAndBrowseButtonsFollowTheFiles) {
  ScopedConfigHome config;
  const struct {
    std::string path;
    int count;
    std::string name, dir;
    bool nameReadOnly, dirBrowse;
  } cases[] = {
      {"", 0, "", "", true, false},
      {"/d/Report.TXT", 1, "Report.kvp", "/d/", false, true},
      {"/d/Report.TXT", 2, "2 files to encrypt", "/d/", true, true},
  };
  // One file proposes its name with .kvp in place of its extension and can be edited and browsed.
  // Several files show a read-only count with file browsing off. No path leaves both fields empty
  // and both buttons off.
  for (const auto& c : cases) {
    OptionsPage sheet("Preferences", c.path, c.count, 0);
    ScriptedHost host;
    runSheet(
        sheet,
        [&](ScriptedSheet& s) {
          auto page = s.page(0);
          EXPECT_EQ(page.text(M::kOutputFileBox), c.name);
          EXPECT_EQ(page.text(M::kOutputDirBox), c.dir);
          EXPECT_EQ(page.control(M::kOutputFileBox).readOnly, c.nameReadOnly) << c.count;
          EXPECT_EQ(page.control(M::kBrowseFile).enabled, !c.nameReadOnly) << c.count;
          EXPECT_EQ(page.control(M::kBrowseDir).enabled, c.dirBrowse) << c.count;
          s.cancel();
        },
        host);
  }
  // Browsing for a file proposes the name as it is and keeps the radios.
  OptionsPage sheet("Preferences", "/d/Report.TXT", 1, 0);
  ScriptedHost host;
  // The save dialog is queued with the path it will return.
  host.queueSaveDialog("/out/Chosen.kvp");
  runSheet(
      sheet,
      [](ScriptedSheet& s) {
        auto page = s.page(0);
        page.click(M::kIdea);
        page.click(M::kBrowseFile);
        EXPECT_EQ(page.text(M::kOutputFileBox), "Chosen.kvp");
        EXPECT_EQ(page.text(M::kOutputDirBox), "/out/");
        EXPECT_TRUE(page.checked(M::kIdea));
        s.cancel();
      },
      host);
  // Exactly one request, proposing the name the field held.
  ASSERT_EQ(host.saveRequests().size(), 1u);
  EXPECT_EQ(host.saveRequests()[0].fileName, "Report.kvp");
  // The browsed folder stays in the page's methods even though the sheet was cancelled.
  EXPECT_EQ(sheet.methods().outputDir, "/out/");
}

TEST(OptionsPage, WipeBoxOpensFromTheStoredByteAndOkWritesZeroOrOne) {
  const struct {
    std::optional<uint8_t> stored;  // nothing: no "Wipe" value yet
    bool ticked;
    bool click;
    uint8_t written;
  } cases[] = {
      {std::nullopt, false, false, 0},
      {std::nullopt, false, true, 1},
      {0, false, false, 0},
      {0, false, true, 1},
      {1, true, false, 1},
      {1, true, true, 0},
  };
  // A missing value opens unticked, like a stored 0. OK writes a single byte, 0 or 1, either way.
  for (const auto& c : cases) {
    ScopedConfigHome config;
    if (c.stored) storeByte(setting::kWipe, *c.stored);
    OptionsPage sheet("Preferences", "", 0, 0);
    ScriptedHost host;
    runSheet(
        sheet,
        [&](ScriptedSheet& s) {
          auto page = s.page(0);
          EXPECT_EQ(page.checked(M::kWipeBox), c.ticked);
          if (c.click) page.click(M::kWipeBox);
          EXPECT_TRUE(s.ok());
        },
        host);
    RegValue value;
    // Checks the raw value as well as the reader, so the stored form is exactly one byte.
    ASSERT_EQ(registryGetValue(Hive::CurrentUser, setting::kKeyPath, setting::kWipe, value), RegStatus::Ok);
    EXPECT_EQ(value.data, Bytes{c.written});
    EXPECT_EQ(ReadWipeSetting(), c.written);
  }
}

TEST(OptionsPage, GeneralPageRefusesToBeLeftWithBadCounts) {
  ScopedConfigHome config;
  const struct {
    std::string wipe, key;
    std::string message;
    int focus;
  } cases[] = {
      {"", "", "Enter integer between 1 and 99", A::kWipeRoundsBox},
      {"3", "", "Enter integer between 1 and 9999", A::kKeyRoundsBox},
      {"0", "0", "Enter integer between 1 and 9999", A::kKeyRoundsBox},  // key rounds are checked first
      {"0", "200", "Enter integer between 1 and 99", A::kWipeRoundsBox},
      {"x", "200", "Please enter an integer.", A::kWipeRoundsBox},
  };
  // Which box gets the message depends on both texts: both empty names the wipe box, while both 0
  // names the key box. A non-number gets its own message, whose caption and icon are not checked
  // here.
  for (const auto& c : cases) {
    // Switching pages and pressing OK must both be refused in the same way.
    for (bool viaOk : {false, true}) {
      OptionsPage sheet("Preferences", "", 0, 0);
      ScriptedHost host;
      runSheet(
          sheet,
          [&](ScriptedSheet& s) {
            ASSERT_TRUE(s.switchTo(1));
            auto page = s.page(1);
            page.type(A::kWipeRoundsBox, c.wipe);
            page.type(A::kKeyRoundsBox, c.key);
            EXPECT_FALSE(viaOk ? s.ok() : s.switchTo(0));
            EXPECT_EQ(s.activePage(), 1);
            // Focus moves to the box the message names.
            EXPECT_EQ(page.focus(), c.focus);
            s.cancel();
          },
          host);
      ASSERT_EQ(host.messages().size(), 1u);
      EXPECT_EQ(host.messages()[0].text, c.message);
      if (c.message != "Please enter an integer.") {
        EXPECT_EQ(host.messages()[0].caption, "Error");
        EXPECT_EQ(host.messages()[0].icon, MessageIcon::None);
      }
      // Nothing was saved, so the settings key was never created.
      EXPECT_FALSE(registryKeyExists(Hive::CurrentUser, setting::kKeyPath));
    }
  }
}

TEST(OptionsPage, OkCreatesTheKeyThenWritesTheGeneralPage) {
  ScopedConfigHome config;  // no settings at all: first-run values shown
  OptionsPage sheet("Preferences", "", 0, 0);
  ScriptedHost host;
  runSheet(
      sheet,
      [](ScriptedSheet& s) {
        ASSERT_TRUE(s.switchTo(1));
        auto page = s.page(1);
        // First-run values: wipe rounds 1, key rounds 200, and spin limits of 99 and 9999.
        EXPECT_EQ(page.text(A::kWipeRoundsBox), "1");
        EXPECT_EQ(page.text(A::kKeyRoundsBox), "200");
        EXPECT_EQ(page.control(A::kKeyRoundsSpin).spinHigh, 9999);
        EXPECT_EQ(page.control(A::kWipeRoundsSpin).spinHigh, 99);
        EXPECT_TRUE(page.checked(A::kCompressSome));
        EXPECT_TRUE(page.checked(A::kObscureBox));
        EXPECT_FALSE(page.checked(A::kOverwriteBox));
        page.type(A::kWipeRoundsBox, "7");
        // One spin step up from 200 gives the 201 checked below.
        page.spin(A::kKeyRoundsSpin, +1);
        page.click(A::kOverwriteBox);
        page.click(A::kCompressNone);
        EXPECT_TRUE(s.ok());
      },
      host);
  // The Encryption page was left alone and still writes its first-run method 2, which is Blowfish
  // CBC by the numbering above.
  EXPECT_EQ(storedMode(), 2);
  EXPECT_EQ(ReadWipeRounds(), 7);
  EXPECT_EQ(ReadKeyGenerationRounds(), 201);
  EXPECT_EQ(ReadCompressSetting(), 0);
  JobSettings job(2);
  ReadOverwriteSetting(job);
  EXPECT_EQ(job.overwrite, 1);

  // Reopened, the stored values show and OK without changes keeps them.
  OptionsPage again("Preferences", "", 0, 0);
  // The host is reused, and the script queued here runs for this second sheet.
  runSheet(
      again,
      [](ScriptedSheet& s) {
        ASSERT_TRUE(s.switchTo(1));
        EXPECT_TRUE(s.page(1).checked(A::kOverwriteBox));
        EXPECT_TRUE(s.page(1).checked(A::kCompressNone));
        EXPECT_TRUE(s.ok());
      },
      host);
  ReadOverwriteSetting(job);
  EXPECT_EQ(job.overwrite, 1);
  EXPECT_EQ(ReadWipeRounds(), 7);
}

}  // namespace
}  // namespace kv::test
