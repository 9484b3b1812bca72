#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/passphrase_input.h"

namespace kv::cli {

// Helpers the commands share.

// -m METHOD: checks the text while parsing.
CLI::Option* addMethodOption(CLI::App& command, std::string& method);
// The method of -m, or of the "Mode" setting without it. Empty (after a
// message) when the setting holds no method.
std::optional<uint8_t> chosenMethod(const std::string& methodOption);

// --passphrase-file FILE | --passphrase-fd N, both excluded by `keyOption`.
void addPassphraseOptions(CLI::App& command, PassphraseSource& source, CLI::Option* keyOption);

// The first bytes of a file to decrypt: method, flags, key ID or salt.
struct HeadBytes {
  bool readable = false;
  size_t length = 0;
  uint8_t bytes[18] = {};
  uint8_t method() const { return length > 0 ? bytes[0] : 0; }
  uint8_t flags() const { return length > 1 ? bytes[1] : 0; }
};
HeadBytes readHeadBytes(const std::string& path);
// The method to set up a decryption run with: the first file's (as the
// decryption dialogs take it), else the setting's, else the first-run one.
uint8_t decryptionMethod(const HeadBytes& head);

// A check for options and arguments whose value may not be empty
// (`settings '' 1`, `-d ''`); shows no name in the help.
const CLI::Validator& nonEmpty();

// -f,--overwrite and --no-overwrite, excluding each other.
void addOverwriteOptions(CLI::App& command, bool& overwrite, bool& noOverwrite);

// `path` with a trailing '/' (as the engine's directories are kept).
std::string withSlash(const std::string& path);
// Prints why `path` is not a directory and returns false.
bool checkDirectory(const std::string& path);

}  // namespace kv::cli
