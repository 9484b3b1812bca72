/*
 * Tests the user-key encryption and decryption dialogs and the find-key dialog by scripting them
 * against a ScriptedHost. Queued open, save, folder and message answers are consumed in the order
 * the script's clicks call for them. Queued dialog scripts run as each dialog opens: the outer one
 * first, and a nested one such as the find-key dialog when a click opens it. Each test checks
 * controls while the dialog runs, then the key, IV, key ID and job fields written back after
 * DoModal. Key files are built in temp directories in an ID, key, IV layout. Entropy comes from
 * counting or failing reading sources, so generated bytes can be compared with
 * generateUserKeyMaterialFrom.
 */
#include "engine/dialogs/user_key_dialogs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/dialogs/find_key_dialog.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/select_method.h"
#include "engine/settings/settings.h"
#include "platform/registry.h"
#include "support/hex.h"
#include "support/job_runner.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace kv::test {
namespace {

using E = EncryptUserKeyDialog;
using Dd = DecryptUserKeyDialog;

// The method byte is passed straight to JobSettings, so each test picks the cipher whose key sizes
// it checks.
struct Records {
  explicit Records(uint8_t method) : job(method) {}
  KeyMaterial keys;
  JobSettings job;
};

// Copies the editor's current bytes, from data() for length(), so they can be compared with
// EXPECT_EQ.
Bytes editorBytes(HexKeyEditor& editor) { return Bytes(editor.data(), editor.data() + editor.length()); }

// Readings that count up from a seed: the same source gives the same key.
ReadingSource countingSource(uint32_t seed) {
  // The lambda is mutable, so the seed goes on counting across calls. Two sources built with the
  // same seed therefore give the same sequence of readings.
  return [seed](uint32_t* readings, uint32_t count) mutable {
    for (uint32_t i = 0; i < count; ++i) readings[i] = seed++ * 2654435761u;
    return true;
  };
}

TEST(EncryptUserKeyDialog, SpinStartsAtTheKeyLengthAndShrinksTheKey) {
  ScopedConfigHome config;
  Records r(2);  // Blowfish CBC, the first-run method
  E dialog(0, &r.keys, &r.job, "/in/Report.txt", 1);
  ScriptedHost host;
  host.queueDialog([](ScriptedDialog& d) {
    // The spin runs from 1 to 56 and starts at the top, so the key editor opens at 56 bytes and
    // the IV editor at 8.
    EXPECT_EQ(d.control(E::kKeySizeSpin).spinLow, 1);
    EXPECT_EQ(d.control(E::kKeySizeSpin).spinHigh, 56);
    // A held arrow never speeds up: the key editor follows n byte by byte.
    EXPECT_EQ(d.control(E::kKeySizeSpin).spinAcceleration, (std::vector<SpinAcceleration>{{100, 1}}));
    EXPECT_EQ(d.text(E::kKeySizeBox), "56");
    EXPECT_EQ(d.hex(E::kKeyEditor).length(), 56u);
    EXPECT_EQ(d.hex(E::kIvEditor).length(), 8u);
    EXPECT_EQ(d.text(E::kCipherBox), "Blowfish");
    EXPECT_EQ(d.text(E::kModeBox), "Cipher Block Chaining");
    EXPECT_EQ(d.text(E::kSizeBox), "56 bytes");
    EXPECT_EQ(d.text(E::kOutputFileBox), "Report.kvp");
    EXPECT_EQ(d.text(E::kOutputDirBox), "/in/");
    EXPECT_TRUE(d.checked(E::kSaveKeyIdBox));
    EXPECT_EQ(d.text(E::kKeyIdText), "");
    // Focusing the size box moves the focus on to the spin.
    d.focusOn(E::kKeySizeBox);
    EXPECT_EQ(d.focus(), E::kKeySizeSpin);  // n changes only through the spin
    d.spin(E::kKeySizeSpin, +1);            // at the top: nothing grows
    // Three steps down from 56 give 53, and the key editor shrinks with each step. Then +1 gives
    // 54 and -1 returns to 53, the length handed back on OK.
    for (int i = 0; i < 3; ++i) d.spin(E::kKeySizeSpin, -1);
    EXPECT_EQ(d.text(E::kKeySizeBox), "53");
    EXPECT_EQ(d.hex(E::kKeyEditor).length(), 53u);
    d.spin(E::kKeySizeSpin, +1);
    EXPECT_EQ(d.hex(E::kKeyEditor).length(), 54u);
    d.spin(E::kKeySizeSpin, -1);
    d.click(E::kGenerate);  // a key to encrypt with
    d.click(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(host), IDOK);
  // The key handed back has the spin's length at OK; the IV stays at 8 bytes.
  EXPECT_EQ(r.keys.key.length(), 53u);
  EXPECT_EQ(r.keys.iv.length(), 8u);
  // The save-key-ID box starts checked, so saveKeyId comes back as 1.
  EXPECT_EQ(r.job.saveKeyId, 1);
  EXPECT_EQ(r.job.outputName, "Report.kvp");
  EXPECT_EQ(r.job.outputDir, "/in/");
}

TEST(EncryptUserKeyDialog, GenerateTakesKeyAndIvFromTheirOffsets) {
  ScopedConfigHome config;
  // Stored, so that no count read earlier in this process takes its place.
  ASSERT_EQ(registrySetValue(Hive::CurrentUser, setting::kKeyPath, setting::kMashIterations,
                             RegValue::dword(200), true),
            RegStatus::Ok);
  Records r(2);
  E dialog(0, &r.keys, &r.job, "/in/a.txt", 1);
  dialog.setEntropySource(countingSource(5));
  // 64 bytes: a 56-byte key region followed by an 8-byte IV at offset 56. With the size at 10, the
  // dialog takes the key from the first 10 bytes and the IV still from offset 56, not from offset
  // 10.
  uint8_t expected[64];
  ASSERT_TRUE(generateUserKeyMaterialFrom(countingSource(5), 200, 56, expected));
  ScriptedHost host;
  host.queueDialog([&](ScriptedDialog& d) {
    // 46 steps down from 56 leave a key size of 10.
    for (int i = 0; i < 46; ++i) d.spin(E::kKeySizeSpin, -1);
    ASSERT_EQ(d.text(E::kKeySizeBox), "10");
    d.click(E::kGenerate);
    EXPECT_EQ(editorBytes(d.hex(E::kKeyEditor)), Bytes(expected, expected + 10));
    EXPECT_EQ(editorBytes(d.hex(E::kIvEditor)), Bytes(expected + 56, expected + 64));
    // After a successful Generate, both the focus and the default button move to Save.
    EXPECT_EQ(d.focus(), E::kSave);
    EXPECT_EQ(d.defaultButton(), E::kSave);
    const KeyId id = static_cast<E&>(d.model()).keyId();
    EXPECT_FALSE(isZeroKeyId(id));
    EXPECT_EQ(d.text(E::kKeyIdText), FormatKeyId(id));
    // New ID changes the ID and leaves key and IV alone.
    d.click(E::kNewId);
    EXPECT_NE(d.text(E::kKeyIdText), FormatKeyId(id));
    EXPECT_EQ(editorBytes(d.hex(E::kKeyEditor)), Bytes(expected, expected + 10));
    d.click(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(host), IDOK);
  // Only the 10 key bytes in use are compared.
  EXPECT_EQ(Bytes(r.keys.key.data(), r.keys.key.data() + 10), Bytes(expected, expected + 10));
  EXPECT_EQ(Bytes(r.keys.iv.data(), r.keys.iv.data() + 8), Bytes(expected + 56, expected + 64));
  uint8_t stored[16];
  // The 16 key-ID bytes in KeyMaterial match the dialog's ID written out with storeKeyId.
  storeKeyId(dialog.keyId(), stored);
  EXPECT_EQ(std::memcmp(stored, r.keys.keyId, 16), 0);
  // One Generate shows the wait cursor exactly once.
  EXPECT_EQ(host.waitCursorCalls(), 1);
}

TEST(EncryptUserKeyDialog, GenerateWithoutRandomReadingsKeepsKeyIvAndKeyId) {
  ScopedConfigHome config;
  TempDir dir;
  // 10-byte key file layout: ID 16, key 10, IV 8.
  Bytes layout(34);
  // Bytes 1 to 34, so the ID bytes 01..10 format as the idText string below.
  for (size_t i = 0; i < layout.size(); ++i) layout[i] = static_cast<uint8_t>(i + 1);
  writeFile(dir.file("held.kvk"), layout);
  // A source whose readings always fail, so every Generate fails.
  const ReadingSource failing = [](uint32_t*, uint32_t) { return false; };
  // Whether a key file was read first: the ID it brought, or none at all.
  for (bool readFirst : {false, true}) {
    Records r(2);
    E dialog(0, &r.keys, &r.job, "/in/a.txt", 1);
    dialog.setEntropySource(failing);
    ScriptedHost host;
    if (readFirst) host.queueOpenDialog(dir.file("held.kvk"));
    const std::string idText = readFirst ? "0102030405060708090A0B0C0D0E0F10" : "";
    host.queueDialog([&](ScriptedDialog& d) {
      for (int i = 0; i < 46; ++i) d.spin(E::kKeySizeSpin, -1);
      if (readFirst) d.click(E::kRead);
      const Bytes key = editorBytes(d.hex(E::kKeyEditor));
      const Bytes iv = editorBytes(d.hex(E::kIvEditor));
      // A failed Generate leaves the key, IV and ID text as they were and does not make Save the
      // default button.
      d.click(E::kGenerate);
      EXPECT_EQ(editorBytes(d.hex(E::kKeyEditor)), key);
      EXPECT_EQ(editorBytes(d.hex(E::kIvEditor)), iv);
      EXPECT_EQ(d.text(E::kKeyIdText), idText);
      EXPECT_NE(d.defaultButton(), E::kSave);
      d.click(IDOK);
      // Without a key read first the key is still all zero bytes: refused.
      if (!readFirst) {
        EXPECT_FALSE(d.ended());
        d.click(IDCANCEL);
      }
    });
    // With a key read first, OK closes the dialog; without one, only Cancel does.
    ASSERT_EQ(dialog.DoModal(host), readFirst ? IDOK : IDCANCEL);
    // One error message for the failed Generate, plus the refusal message when no key was read.
    ASSERT_EQ(host.messages().size(), readFirst ? 1u : 2u);
    EXPECT_EQ(host.messages()[0].text, "Unable to generate a key: the system's random source failed.");
    EXPECT_EQ(host.messages()[0].icon, MessageIcon::Error);
    if (!readFirst) {
      EXPECT_EQ(host.messages()[1].text, kZeroKeyRefused);
    }
    // With a read, the expected ID is loaded from the file's first 16 bytes; without one, a
    // default KeyId is expected.
    const KeyId kept = readFirst ? loadKeyId(layout.data()) : KeyId{};
    // The ID is compared in its formatted form.
    EXPECT_EQ(FormatKeyId(dialog.keyId()), FormatKeyId(kept)) << readFirst;
    if (readFirst) {
      uint8_t stored[16];
      storeKeyId(kept, stored);
      EXPECT_EQ(std::memcmp(stored, r.keys.keyId, 16), 0);
    }
  }
}

// OK with the key nobody chose (all zero bytes, as the editor starts) is
// refused with a message and the dialog stays open; a generated key goes.
TEST(EncryptUserKeyDialog, AnAllZeroKeyIsRefused) {
  ScopedConfigHome config;
  Records r(2);
  E dialog(0, &r.keys, &r.job, "/in/Report.TXT", 1);
  ScriptedHost host;
  host.queueDialog([](ScriptedDialog& d) {
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
    d.click(E::kGenerate);
    d.click(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(host), IDOK);
  // Only the refusal was shown; the OK after Generate raised no message.
  EXPECT_EQ(messageTexts(host), std::vector<std::string>{kZeroKeyRefused});
  const Bytes key(r.keys.key.data(), r.keys.key.data() + r.keys.key.length());
  EXPECT_NE(key, Bytes(key.size(), 0));
}

TEST(EncryptUserKeyDialog, BrowseFileSetsNameAndDirectoryOnly) {
  ScopedConfigHome config;
  Records r(2);
  E dialog(0, &r.keys, &r.job, "/in/Report.TXT", 1);
  ScriptedHost host;
  // The save answer is lower-case; the boxes take it as given.
  host.queueSaveDialog("/out/report.kvp");
  host.queueDialog([](ScriptedDialog& d) {
    // One step down gives 55, so the test can show that Browse leaves the key size alone.
    d.spin(E::kKeySizeSpin, -1);
    d.click(E::kBrowseFile);
    EXPECT_EQ(d.text(E::kOutputFileBox), "report.kvp");
    EXPECT_EQ(d.text(E::kOutputDirBox), "/out/");
    EXPECT_EQ(d.text(E::kKeySizeBox), "55");
    d.click(E::kGenerate);  // a key to encrypt with
    d.click(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(host), IDOK);
  const auto requests = host.saveRequests();
  ASSERT_EQ(requests.size(), 1u);
  // The request proposes what the name box held, not the save answer.
  EXPECT_EQ(requests[0].fileName, "Report.kvp");  // the name as proposed, case kept
  EXPECT_EQ(requests[0].initialDirectory, "/in/");
  EXPECT_EQ(requests[0].defaultExtension, "kvp");
  EXPECT_EQ(r.job.outputDir, "/out/");
  // The key handed back keeps the size set before Browse.
  EXPECT_EQ(r.keys.key.length(), 55u);
}

TEST(EncryptUserKeyDialog, SaveWritesTheKeyFileAtTheChosenSize) {
  ScopedConfigHome config;
  TempDir dir;
  const struct {
    int count;
    int downs;
    size_t fileSize;
    std::string proposed;
  } cases[] = {{1, 0, 80, "Report"}, {3, 46, 34, "3 files to enc"}};
  for (const auto& c : cases) {
    Records r(2);
    E dialog(0x3, &r.keys, &r.job, "/in/Report.txt", c.count);
    const std::string path = dir.file("key" + std::to_string(c.count) + ".kvk");
    ScriptedHost host;
    host.queueSaveDialog(path);
    Bytes key, iv;
    host.queueDialog([&](ScriptedDialog& d) {
      for (int i = 0; i < c.downs; ++i) d.spin(E::kKeySizeSpin, -1);
      d.click(E::kGenerate);
      key = editorBytes(d.hex(E::kKeyEditor));
      iv = editorBytes(d.hex(E::kIvEditor));
      // Save writes the key file at the queued path; the dialog is then cancelled.
      d.click(E::kSave);
      d.click(IDCANCEL);
    });
    dialog.DoModal(host);
    ASSERT_EQ(host.saveRequests().size(), 1u);
    EXPECT_EQ(host.saveRequests()[0].fileName, c.proposed);
    // The save dialog is owned by the dialog's owner handle, 0x3.
    EXPECT_EQ(host.saveRequests()[0].owner, 0x3u);
    const Bytes file = readFile(path);
    ASSERT_EQ(file.size(), c.fileSize);
    uint8_t stored[16];
    storeKeyId(dialog.keyId(), stored);
    // The file holds the stored ID, then the key at its chosen size, then the 8-byte IV.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 16), Bytes(stored, stored + 16));
    EXPECT_EQ(Bytes(file.begin() + 16, file.end() - 8), key);
    EXPECT_EQ(Bytes(file.end() - 8, file.end()), iv);
    // Cancel hands nothing back.
    EXPECT_EQ(r.keys.key.length(), 0u);
  }
}

TEST(EncryptUserKeyDialog, ReadTellsKeyFilesFromRawFilesByTheExactSuffix) {
  ScopedConfigHome config;
  TempDir dir;
  // 10-byte key file layout: ID 16, key 10, IV 8.
  Bytes layout(34);
  for (size_t i = 0; i < layout.size(); ++i) layout[i] = static_cast<uint8_t>(i + 1);
  writeFile(dir.file("short.kvk"), layout);
  writeFile(dir.file("KEY.KVK"), layout);

  Records r(2);
  E dialog(0, &r.keys, &r.job, "/in/a.txt", 1);
  ScriptedHost host;
  host.queueOpenDialog(dir.file("short.kvk"));
  host.queueOpenDialog(dir.file("KEY.KVK"));
  host.queueDialog([&](ScriptedDialog& d) {
    d.click(E::kRead);  // n = 56 from a 34-byte key file
    // With the size at 56, all 18 bytes after the ID go into the key editor, zero-padded to 56,
    // and the IV editor is left zeroed.
    Bytes key(layout.begin() + 16, layout.end());
    key.resize(56, 0);
    EXPECT_EQ(editorBytes(d.hex(E::kKeyEditor)), key);
    EXPECT_EQ(editorBytes(d.hex(E::kIvEditor)), Bytes(8, 0));
    const std::string idText = d.text(E::kKeyIdText);
    EXPECT_EQ(idText, "0102030405060708090A0B0C0D0E0F10");
    d.click(E::kRead);  // upper-case suffix: a raw key file
    // The raw file's 34 bytes are zero-padded to 64: the first 56 become the key and the last 8
    // the IV.
    Bytes raw(layout.begin(), layout.end());
    raw.resize(64, 0);
    EXPECT_EQ(editorBytes(d.hex(E::kKeyEditor)), Bytes(raw.begin(), raw.begin() + 56));
    EXPECT_EQ(editorBytes(d.hex(E::kIvEditor)), Bytes(raw.begin() + 56, raw.end()));
    EXPECT_EQ(d.text(E::kKeyIdText), "");  // the text goes, the ID stays
    d.click(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(host), IDOK);
  // The ID from the first read survives the raw read that cleared its text.
  EXPECT_EQ(FormatKeyId(dialog.keyId()), "0102030405060708090A0B0C0D0E0F10");
  const auto requests = host.openRequests();
  ASSERT_EQ(requests.size(), 2u);
  // The open dialog preselects filter 1, the "*.kvk" pattern.
  EXPECT_EQ(requests[0].selectedFilter, 1);
  EXPECT_EQ(requests[0].filters[1].second, "*.kvk");
}

TEST(DecryptUserKeyDialog, ShowsTheFilesMethod) {
  ScopedConfigHome config;
  const struct {
    uint8_t method;
    std::string cipher, mode, size;
    int spinHigh;
  } cases[] = {
      {13, "IDEA", "Electronic Code Book", "16 bytes", 16},
      {19, "RC-5", "Output Feedback", "32 bytes", 32},
      // Above 20: no cipher or size; the key size stays that of the
      // settings' method (Blowfish CBC).
      {23, "", "Output Feedback", "", 56},
  };
  for (const auto& c : cases) {
    Records r(2);
    // The method is set on the job and SelectMethod applied before the dialog is built, so the
    // dialog shows the file's method.
    r.job.method = c.method;
    SelectMethod(r.job);
    Dd dialog(0, &r.keys, &r.job, "/x.kvp", 1);
    ScriptedHost host;
    host.queueDialog([&](ScriptedDialog& d) {
      EXPECT_EQ(d.text(Dd::kCipherBox), c.cipher);
      EXPECT_EQ(d.text(Dd::kModeBox), c.mode);
      EXPECT_EQ(d.text(Dd::kSizeBox), c.size);
      EXPECT_EQ(d.control(Dd::kKeySizeSpin).spinHigh, c.spinHigh);
      // Here the acceleration's first field is 0, where the encryption dialog uses 100.
      EXPECT_EQ(d.control(Dd::kKeySizeSpin).spinAcceleration, (std::vector<SpinAcceleration>{{0, 1}}));
      // The key size starts at the top of the spin, and the key-file label stays empty until a
      // Find succeeds.
      EXPECT_EQ(d.text(Dd::kKeySizeBox), std::to_string(c.spinHigh));
      EXPECT_EQ(d.text(Dd::kKeyFileLabel), "");
      d.click(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(host), IDOK);
    // OK hands back a key at the starting size, with an 8-byte IV.
    EXPECT_EQ(r.keys.key.length(), static_cast<uint32_t>(c.spinHigh));
    EXPECT_EQ(r.keys.iv.length(), 8u);
  }
}

TEST(DecryptUserKeyDialog, FindSearchesByTheFilesKeyId) {
  ScopedConfigHome config;
  TempDir files, empty, other, match;
  // The file to decrypt holds its key ID at bytes 2..17.
  Bytes encrypted(40, 0);
  for (int i = 0; i < 16; ++i) encrypted[2 + i] = static_cast<uint8_t>(0xA0 + i);
  const std::string target = files.file("data.kvp");
  writeFile(target, encrypted);
  // near.kvk is 40 bytes and carries an ID that differs from the target's only in its last byte.
  Bytes wrong(16 + 16 + 8, 0);
  for (int i = 0; i < 16; ++i) wrong[i] = static_cast<uint8_t>(0xA0 + i);
  wrong[15] ^= 1;  // differs only in the last byte
  writeFile(other.file("near.kvk"), wrong);
  // Flipping the bit back gives the target's ID; bytes 16 to 39 then hold a 16-byte key and an
  // 8-byte IV.
  Bytes right = wrong;
  right[15] ^= 1;
  for (int i = 16; i < 40; ++i) right[i] = static_cast<uint8_t>(i);
  writeFile(match.file("found.kvk"), right);

  Records r(13);  // IDEA: 16-byte keys
  Dd dialog(0, &r.keys, &r.job, target, 1);
  ScriptedHost host;
  // This first script drives the decryption dialog. The second runs when Find opens the find-key
  // dialog, and Find returns once that dialog ends.
  host.queueDialog([&](ScriptedDialog& d) {
    d.click(Dd::kFind);
    EXPECT_EQ(d.text(Dd::kKeyFileLabel), "Key file: found.kvk");
    EXPECT_EQ(editorBytes(d.hex(Dd::kKeyEditor)), Bytes(right.begin() + 16, right.begin() + 32));
    EXPECT_EQ(editorBytes(d.hex(Dd::kIvEditor)), Bytes(right.begin() + 32, right.end()));
    d.click(IDOK);
  });
  host.queueDialog([&](ScriptedDialog& d) {
    EXPECT_EQ(d.text(FindKeyDialog::kFileLabel), target);
    // An empty folder gives a warning and keeps the dialog open. A folder holding only the near
    // match gives an information message. The matching folder closes the dialog and loads the key.
    d.type(FindKeyDialog::kDirectoryBox, empty.path() + "/");
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
    d.type(FindKeyDialog::kDirectoryBox, other.path() + "/");
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
    d.type(FindKeyDialog::kDirectoryBox, match.path() + "/");
    d.click(IDOK);
    EXPECT_TRUE(d.ended());
  });
  ASSERT_EQ(dialog.DoModal(host), IDOK);
  const auto messages = host.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "Key not found.");
  EXPECT_EQ(messages[0].icon, MessageIcon::Warning);  // no key file at all
  EXPECT_EQ(messages[1].text, "Key not found.");
  EXPECT_EQ(messages[1].icon, MessageIcon::Information);  // none matches
  // The found key is the one handed back on OK.
  EXPECT_EQ(Bytes(r.keys.key.data(), r.keys.key.data() + 16), Bytes(right.begin() + 16, right.begin() + 32));
}

// OK asks before decrypting with a key whose key file names another key ID
// than the file to decrypt carries; No keeps the dialog open.
TEST(DecryptUserKeyDialog, OkAsksWhenTheKeyFileHoldsAnotherKeyId) {
  ScopedConfigHome config;
  TempDir dir;
  const Bytes fileId = fromHex("A0A1A2A3 A4A5 A6A7 A8A9AAABACADAEAF");
  Bytes otherId = fileId;
  otherId[15] ^= 1;
  auto keyFile = [&](const std::string& name, const Bytes& id) {
    Bytes bytes = id;
    // Each key file has its ID followed by 24 bytes: a 16-byte key and an 8-byte IV for this
    // method.
    for (int i = 0; i < 24; ++i) bytes.push_back(static_cast<uint8_t>(0x30 + i));
    writeFile(dir.file(name), bytes);
    return dir.file(name);
  };
  const std::string same = keyFile("same.kvk", fileId);
  const std::string other = keyFile("other.kvk", otherId);
  const std::string noId = keyFile("noid.kvk", Bytes(16, 0));
  const std::string raw = keyFile("other.raw", otherId);  // not a key file by its name
  // The encrypted file has the method in byte 0, flags in byte 1 and the ID in bytes 2 to 17. The
  // two files differ only in the flags byte, and only the one built with 5 leads to the question.
  auto encrypted = [&](const std::string& name, uint8_t flags) {
    Bytes bytes(60, 0x77);
    bytes[0] = 13;
    bytes[1] = flags;
    std::copy(fileId.begin(), fileId.end(), bytes.begin() + 2);
    writeFile(dir.file(name), bytes);
    return dir.file(name);
  };
  const std::string withId = encrypted("with id.kvp", 5);
  const std::string withoutId = encrypted("without.kvp", 1);
  // The expected question text, in full.
  const std::string question =
      "The file with id.kvp was encrypted with another key.\nKey ID of the file: "
      "A0A1A2A3A4A5a6a7A8A9AAABACADAEAF\nKey ID of the key file: A0A1A2A3A4A5a6a7A8A9AAABACADAEAE\n"
      "Decrypt with this key anyway?";
  const struct {
    const char* what;
    std::string target;
    std::vector<std::string> reads;  // key files read in turn before OK
    std::vector<MessageAnswer> answers;
  } cases[] = {
      {"matching key file", withId, {same}, {}},
      {"other key ID, Yes", withId, {other}, {MessageAnswer::Yes}},
      {"other key ID, No then Yes", withId, {other}, {MessageAnswer::No, MessageAnswer::Yes}},
      {"key file without ID", withId, {noId}, {}},
      {"file without ID", withoutId, {other}, {}},
      {"raw file read after the key file", withId, {other, raw}, {}},
      {"key file read after a raw file", withId, {raw, other}, {MessageAnswer::Yes}},
      {"no key file at all", withId, {}, {}},
  };
  for (const auto& c : cases) {
    Records r(13);  // IDEA: 16-byte keys
    Dd dialog(0, &r.keys, &r.job, c.target, 1);
    ScriptedHost host;
    for (const auto& path : c.reads) host.queueOpenDialog(path);
    for (MessageAnswer a : c.answers) host.queueAnswer(a);
    host.queueDialog([&](ScriptedDialog& d) {
      // Reads consume the queued open answers in order; the last read decides whether the question
      // comes.
      for (size_t i = 0; i < c.reads.size(); ++i) d.click(Dd::kRead);
      // Each answer but the last is No: OK shows the question, the dialog stays open and no key
      // has been handed back.
      for (size_t i = 0; i + 1 < c.answers.size(); ++i) {
        d.click(IDOK);
        EXPECT_FALSE(d.ended()) << c.what;
        EXPECT_EQ(r.keys.key.length(), 0u) << c.what;  // nothing handed back yet
      }
      // The final OK either raises no question or is answered Yes, and the dialog closes.
      d.click(IDOK);
      EXPECT_TRUE(d.ended()) << c.what;
    });
    EXPECT_EQ(dialog.DoModal(host), IDOK) << c.what;
    const auto messages = host.messages();
    // One message per queued answer, so cases with no answers must show no question at all.
    ASSERT_EQ(messages.size(), c.answers.size()) << c.what;
    for (const auto& m : messages) {
      EXPECT_EQ(m.text, question) << c.what;
      EXPECT_EQ(m.caption, "Korvessan");
      EXPECT_EQ(m.buttons, MessageButtons::YesNo);
      EXPECT_EQ(m.icon, MessageIcon::Warning);
      // The question is owned by the running dialog's handle, one past the host's base handle.
      EXPECT_EQ(m.owner, ScriptedHost::kDialogHandle + 1);
    }
    // Every case ends with a 16-byte key handed back.
    EXPECT_EQ(r.keys.key.length(), 16u) << c.what;
  }
}

TEST(FindKeyDialog, StartsInTheUsersMediaFolderUnderRunThenMediaElseHome) {
  TempDir run, media;
  ASSERT_EQ(::mkdir((run.path() + "/ann").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((media.path() + "/ann").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((media.path() + "/bob").c_str(), 0700), 0);
  writeFile(run.file("cid"), Bytes{1});  // a file named like the user is no folder
  // The run root has no trailing slash and the media root has one; both give the same form of
  // start directory.
  const std::vector<std::string> roots = {run.path(), media.path() + "/"};
  // Traces: ann exists under the run root, so it wins; bob exists only under the media root. cid
  // under the run root is a file, so home is used with a slash added, and dan's home already ends
  // in one. An empty user, "..", or a name holding a separator falls back to home, and an empty
  // home gives "/".
  const struct {
    std::string user, home, start;
  } cases[] = {
      {"ann", "/home/ann", run.path() + "/ann/"},
      {"bob", "/home/bob", media.path() + "/bob/"},
      {"cid", "/home/cid", "/home/cid/"},
      {"dan", "/home/dan/", "/home/dan/"},
      {"", "/home/x", "/home/x/"},
      {"..", "", "/"},
      {"ann/../bob", "/h", "/h/"},
  };
  for (const auto& c : cases) {
    // initialDirectoryFor is called directly with the user, home and roots, so no dialog is run
    // here.
    EXPECT_EQ(FindKeyDialog::initialDirectoryFor(c.user, c.home, roots), c.start) << c.user;
  }
}

TEST(FindKeyDialog, BrowseAppendsTheSeparatorAndCancelChangesNothing) {
  ScopedConfigHome config;
  Records r(13);
  Dd dialog(0, &r.keys, &r.job, "/nowhere.kvp", 1);
  ScriptedHost host;
  host.queueFolder("/media/keys");
  host.queueDialog([](ScriptedDialog& d) {
    // The find-key dialog is cancelled, so the label stays empty and the key editor keeps its
    // zeroed 16 bytes.
    d.click(Dd::kFind);
    EXPECT_EQ(d.text(Dd::kKeyFileLabel), "");
    EXPECT_EQ(editorBytes(d.hex(Dd::kKeyEditor)), Bytes(16, 0));
    d.click(IDCANCEL);
  });
  host.queueDialog([](ScriptedDialog& d) {
    // The directory box opens at the result of initialDirectory().
    EXPECT_EQ(d.text(FindKeyDialog::kDirectoryBox), FindKeyDialog::initialDirectory());
    d.click(FindKeyDialog::kBrowse);
    // The folder answer gets a trailing slash.
    EXPECT_EQ(d.text(FindKeyDialog::kDirectoryBox), "/media/keys/");
    d.click(IDCANCEL);
  });
  EXPECT_EQ(dialog.DoModal(host), IDCANCEL);
  // The single folder prompt has its own title, distinct from the output-folder one.
  EXPECT_EQ(host.folderTitles(), std::vector<std::string>{"Select folder"});
  // Cancel hands no key back.
  EXPECT_EQ(r.keys.key.length(), 0u);
}

}  // namespace
}  // namespace kv::test
