#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::cli {

// Opens `path` for reading without waiting on it (a FIFO without a writer,
// a device) and keeps it only when it is a regular file, with blocking
// reads restored. Returns the descriptor, or -1 with `problem` set to why
// ("cannot open it: No such file or directory", "not a regular file (a
// FIFO)"). `status` holds the file's status when it was opened.
int openRegularFile(const std::string& path, struct stat& status, std::string& problem);

// Why `path` cannot be an input of a run, or "" when it is a regular file
// that can be opened.
std::string inputProblem(const std::string& path);

// Why the plain header of `path` shows it is no encrypted file, or "".
// Reads only the first bytes; the checksum is the decryption's to judge.
std::string encryptedFileProblem(const std::string& path);

// Why a new file cannot be made at `path`: its folder is missing, is no
// folder or cannot be written, or a name in it is too long. "" when none
// of these holds.
std::string outputProblem(const std::string& path);

// `text` as valid UTF-8: well-formed sequences stay, every other byte is
// written as the text \xNN. JSON output takes only valid UTF-8.
std::string validUtf8(const std::string& text);

// A key file the key search skipped, named with why it cannot be read
// ("keys/a.kvk: cannot open it: Permission denied").
std::string skippedKeyFileText(const std::string& path);

// True when the name ends in ".kvk" in another letter case (".KVK"): such a
// name is read as a raw key file.
bool looksLikeKeyFileName(const std::string& path);

}  // namespace kv::cli
