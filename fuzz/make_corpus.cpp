// Writes the seed corpus of the fuzz targets with the engine's own writers:
// encrypted files of every method, compressed or not, under the fixed
// passphrase and the fixed user key (with and without key ID), key files,
// and settings files as the preferences write them and as a person might
// edit them.
//
//   make_corpus OUTPUT_DIR     (OUTPUT_DIR/<target>/ is replaced)

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/cipher/cipher_id.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/keys/key_file.h"
#include "engine/ops/worker.h"
#include "engine/settings/settings.h"
#include "fuzz_support.h"
#include "platform/registry.h"
#include "silent_host.h"

using namespace kv;
using Bytes = std::string;

namespace {

// Set from argv in main; put writes each seed under outputRoot/target/name.
std::filesystem::path outputRoot;
std::string scratch;

// Creates the target's directory on demand, since main removed it before any seed is written.
void put(const char* target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = outputRoot / target;
  std::filesystem::create_directories(dir);
  KV_FUZZ_CHECK(fuzz::writeWholeFile((dir / name).string(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                     bytes.size()));
}

Bytes slurp(const std::string& path) {
  Bytes bytes;
  KV_FUZZ_CHECK(fuzz::readWholeFileInto(path, bytes));
  return bytes;
}

// Compressible content repeats the 52-character text, so 60 bytes wrap back to "Minutes" at index
// 52; otherwise mt19937 bytes from the seed, so a rerun writes identical seeds.
Bytes content(size_t size, bool compressible, uint32_t seed) {
  static const char kText[] = "Minutes of the meeting: the budget stays as it was. ";
  Bytes bytes(size, '\0');
  std::mt19937 random(seed);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = compressible ? kText[i % (sizeof kText - 1)] : static_cast<char>(random());
  return bytes;
}

enum class Kind { Password, UserKey, UserKeyWithId };

// One file through the engine's encryption, as the dialog would start it.
Bytes encrypt(uint8_t method, Kind kind, const Bytes& plain) {
  // Each call reuses these two names in scratch, so both are removed before returning.
  const std::string source = scratch + "/notes.txt", output = scratch + "/notes.kvp";
  KV_FUZZ_CHECK(fuzz::writeWholeFile(source, reinterpret_cast<const uint8_t*>(plain.data()), plain.size()));
  fuzz::SilentHost host;
  JobSettings job(method);
  job.outputDir = scratch + "/";
  job.outputName = "notes.kvp";
  KeyMaterial keys;
  // Stays the user-key operation for both UserKey kinds; only Password switches it.
  int op = EncryptWithUserKey;
  if (kind == Kind::Password) {
    op = EncryptWithPassword;
    keys.passphrase.assign(reinterpret_cast<const uint8_t*>(fuzz::kPassphrase),
                           static_cast<uint32_t>(std::strlen(fuzz::kPassphrase)));
  } else {
    keys.key.assign(fuzz::kUserKey, sizeof fuzz::kUserKey);
    keys.iv.assign(fuzz::kIv, sizeof fuzz::kIv);
    if (kind == Kind::UserKeyWithId) {
      std::memcpy(keys.keyId, fuzz::kKeyId, sizeof keys.keyId);
      // Only the key-ID kind copies kKeyId and sets saveKeyId; plain UserKey leaves both
      // untouched.
      job.saveKeyId = 1;
    }
  }
  // A nonzero result or any host message stops the generator, so a seed is only written from a job
  // that ran cleanly.
  KV_FUZZ_CHECK(runJob(host, {source}, op, 0, job, keys) == 0);
  KV_FUZZ_CHECK(host.messageCount == 0);
  Bytes file = slurp(output);
  std::filesystem::remove(source);
  std::filesystem::remove(output);
  return file;
}

// Returns one user-key file with a key ID, for the key-file seeds.
Bytes encryptedFiles() {
  // Ordered as Kind's enumerators, so static_cast<int>(kind) picks the matching name.
  static const char* const kKindNames[] = {"pw", "uk", "ukid"};
  Bytes withKeyId;
  for (uint8_t compress : {0, 1}) {
    // Stores this pass's compress value in the settings before any of its files are encrypted.
    KV_FUZZ_CHECK(writeGeneralPageSettings(200, 1, compress, 0, 1));
    for (uint8_t method = kFirstMethod; method <= kLastMethod; ++method) {
      for (Kind kind : {Kind::Password, Kind::UserKey, Kind::UserKeyWithId}) {
        std::vector<size_t> sizes = {0, 13, 300};
        // Longer bodies, past the transforms' progress points, in one mode.
        if (compress == 0 && modeOf(method) == ChainingMode::Cbc) sizes.push_back(3000);
        for (size_t size : sizes) {
          // The seed mixes method and size, so each body differs: method 3, size 300 gives 3 *
          // 7919 + 300 = 24057.
          const Bytes file = encrypt(method, kind, content(size, compress != 0, method * 7919u + size));
          char name[64];
          std::snprintf(name, sizeof name, "m%02u-%s-%s-%zu", method, kKindNames[static_cast<int>(kind)],
                        compress != 0 ? "z" : "raw", size);
          // The decrypt targets' control byte 1: recompute the trailer.
          put("file_info_fuzzer", name, file);
          if (kind == Kind::Password) {
            // Password files go only to the password target; both user-key kinds go to the
            // user-key and format targets.
            put("decrypt_password_fuzzer", name, "\x01" + file);
          } else {
            put("decrypt_user_key_fuzzer", name, "\x01" + file);
            put("file_format_fuzzer", name, file);
          }
          // Exactly one combination qualifies: method 2, key ID, 13 bytes, uncompressed.
          if (kind == Kind::UserKeyWithId && method == 2 && size == 13 && compress == 0) withKeyId = file;
        }
      }
    }
  }
  return withKeyId;
}

Bytes chunk(const Bytes& bytes) {
  // The length has to fit the one length byte key_file_fuzzer reads; a 40-byte header becomes the
  // byte 40 followed by its 40 bytes.
  KV_FUZZ_CHECK(bytes.size() <= 255);
  return Bytes(1, static_cast<char>(bytes.size())) + bytes;
}

void keyFiles(const Bytes& encrypted) {
  fuzz::SilentHost host;
  // The header stands in as the file to decrypt; key_file_fuzzer compares its bytes 2 to 17 with
  // each key file's first 16.
  const Bytes header = encrypted.substr(0, 40);
  uint8_t otherId[16];
  std::memcpy(otherId, fuzz::kKeyId, 16);
  // Flipping one bit of the last ID byte gives a key file that never matches the header.
  otherId[15] ^= 1;
  for (uint32_t n : {16u, 32u, 56u}) {
    const std::string path = scratch + "/key.kvk";
    KV_FUZZ_CHECK(WriteKeyFile(host, path, fuzz::kKeyId, fuzz::kUserKey, n, fuzz::kIv));
    const Bytes kvk = slurp(path);
    KV_FUZZ_CHECK(WriteKeyFile(host, path, otherId, fuzz::kUserKey, n, fuzz::kIv));
    const Bytes other = slurp(path);
    std::filesystem::remove(path);
    // The raw layout is n key bytes then the 8 IV bytes with no key ID, so n = 32 gives 40 bytes.
    const Bytes raw = Bytes(reinterpret_cast<const char*>(fuzz::kUserKey), n) +
                      Bytes(reinterpret_cast<const char*>(fuzz::kIv), 8);
    // Names a seed like "found-32" and prefixes its chunks with the key length byte and the flags
    // byte.
    auto seed = [&](const char* what, uint8_t flags, const Bytes& files) {
      put("key_file_fuzzer", std::string(what) + "-" + std::to_string(n),
          Bytes(1, static_cast<char>(n)) + Bytes(1, static_cast<char>(flags)) + files);
    };
    seed("found", 0, chunk(header) + chunk(kvk));
    // The non-matching file comes first as k1.kvk, so the search has to go on to k2.kvk.
    seed("second", 0, chunk(header) + chunk(other) + chunk(kvk));
    seed("nomatch", 0, chunk(header) + chunk(other));
    // Flag 32 makes the last chunk the raw key file instead of k2.kvk.
    seed("raw", 32, chunk(header) + chunk(kvk) + chunk(raw));
    // Flags 1, 2 and 8 search with the "/k" prefix and add a subdirectory and a FIFO named like
    // key files.
    seed("special", 1 | 2 | 8, chunk(header) + chunk(kvk));
  }
}

// Line-by-line rewriting of a hive text.
template <class Change>
Bytes rewrite(const Bytes& text, Change change) {
  // A final newline yields no empty last line, so "a\nb\n" passes only "a" and "b" to change; each
  // change appends its own line ending.
  Bytes out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == Bytes::npos) end = text.size();
    out += change(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

void settingsSeed(const char* name, const Bytes& text) {
  put("settings_fuzzer", name, text);
  put("settings_file_fuzzer", name, text);
}

void settingsFiles() {
  KV_FUZZ_CHECK(writeEncryptionPageSettings(7, 1));
  KV_FUZZ_CHECK(writeGeneralPageSettings(200, 3, 2, 1, 0));
  const uint8_t blob[40] = {1,  2,  3,  4,  5,  6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
                            16, 17, 18, 19, 20, 0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87, 0x78, 0x69};
  KV_FUZZ_CHECK(registrySetValue(Hive::CurrentUser, setting::kKeyPath, "Blob", RegValue::binary(blob, 40),
                                 true) == RegStatus::Ok);
  KV_FUZZ_CHECK(registrySetValue(Hive::CurrentUser, "Software\\Tolbrek\\Other", "",
                                 RegValue::string("a \\ quoted \" text"), true) == RegStatus::Ok);
  // The hive as the registry wrote it, holding both preference pages and the two values set above.
  const Bytes hive = slurp(hiveFilePath(Hive::CurrentUser));
  settingsSeed("written", hive);
  settingsSeed("crlf", rewrite(hive, [](const Bytes& line) { return line + "\r\n"; }));
  // Empty lines become comments; the others gain leading spaces and a trailing tab.
  settingsSeed("bom-comments", "\xEF\xBB\xBF; edited by hand\n" + rewrite(hive, [](const Bytes& line) {
                                 return line.empty() ? Bytes("; note\n") : "  " + line + "\t\n";
                               }));
  // Hex lists continued over lines with a final '\', as exports write them.
  settingsSeed("continued", rewrite(hive, [](const Bytes& line) {
                 if (line.find("=hex:") == Bytes::npos) return line + "\n";
                 Bytes out;
                 int commas = 0;
                 for (char c : line) {
                   out += c;
                   // After every twelfth comma a backslash, newline and two spaces continue the
                   // hex list.
                   if (c == ',' && ++commas % 12 == 0) out += "\\\n  ";
                 }
                 return out + "\n";
               }));
  settingsSeed("damaged", rewrite(hive, [](const Bytes& line) {
                 // The Other key's header is replaced with a malformed one using a doubled
                 // backslash.
                 if (line.rfind("[Software\\Tolbrek\\Other", 0) == 0) return Bytes("[Software\\\\Tolbrek]\n");
                 // Replaces a dword line's last three characters with non-hex letters; any line
                 // containing "dword:" is long enough.
                 if (line.find("dword:") != Bytes::npos) return line.substr(0, line.size() - 3) + "xyz\n";
                 return line + "\n";
               }));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  outputRoot = argv[1];
  // Only these seven target directories are replaced; anything else under OUTPUT_DIR is kept.
  for (const char* target :
       {"file_format_fuzzer", "decrypt_password_fuzzer", "decrypt_user_key_fuzzer", "key_file_fuzzer",
        "settings_fuzzer", "settings_file_fuzzer", "file_info_fuzzer"})
    std::filesystem::remove_all(outputRoot / target);
  // Runs before any settings write, so the generator never touches the real user's settings.
  fuzz::isolateSettings();
  scratch = fuzz::makeScratchDir();
  KV_FUZZ_CHECK(!scratch.empty());
  KV_FUZZ_CHECK(writeEncryptionPageSettings(2, 0));
  // Encryption runs first because it supplies the key-ID file; settingsFiles runs last, so its
  // settings writes cannot change the encrypted seeds.
  keyFiles(encryptedFiles());
  settingsFiles();
  fuzz::removeTree(scratch);
  return 0;
}
