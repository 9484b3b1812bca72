#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

struct JobSettings;

// A path cut as the encryption dialogs cut it: the directory with its
// trailing '/', the file name without its extension, and the extension
// from its last '.' (empty when the name has none).
struct PathParts {
  std::string directory;
  std::string name;
  std::string extension;
};
PathParts splitPath(const std::string& path);

// "N files to encrypt" for two or more files.
std::string filesToEncryptText(int count);

// The output a passphrase encryption proposes: the first file's name
// without its extension + ".kvp", lower-cased, in the first file's
// directory. (With several files the file loop names each output itself.)
void proposePassphraseOutput(JobSettings& job, const std::string& firstPath);

// The output fields of the user-key encryption dialog and the preferences
// sheet: the file name without its extension + ".kvp" (case kept) for fewer
// than two files, "N files to encrypt" for several; the first file's
// directory.
struct OutputFields {
  std::string name;
  std::string directory;
};
OutputFields userKeyOutputFields(const std::string& firstPath, int count);

// ASCII lower case, as the dialogs lower names and passphrase outputs.
std::string lowerCase(std::string_view text);

// A file name without its real extension: the text from the last '.' is
// dropped unless that '.' is the name's first character ("main.c" ->
// "main", "README" -> "README", ".profile" -> ".profile"). Case is kept.
std::string withoutRealExtension(const std::string& fileName);

// The output name of one of several files to encrypt: outputDir + the
// source's name without its last four characters + ".kvp" when those are a
// '.' and a three-character extension ("report.txt" -> "report.kvp"),
// otherwise without its real extension ("main.c" -> "main.kvp", "README" ->
// "README.kvp"), so that the cut never reaches into the name itself.
std::string outputNameForOneOfSeveral(const std::string& outputDir, const std::string& sourcePath);

}  // namespace kv
