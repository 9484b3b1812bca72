#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

struct JobSettings;

// "N files to encrypt" for two or more files.
std::string filesToEncryptText(int count);

// The output a passphrase encryption proposes: encryptedFileName of the
// first file, in its directory. (With several files the file loop names
// each output itself.)
void proposePassphraseOutput(JobSettings& job, const std::string& firstPath);

// The output fields of the user-key encryption dialog and the preferences
// sheet: encryptedFileName of the first file for fewer than two files, "N
// files to encrypt" for several; the first file's directory.
struct OutputFields {
  std::string name;
  std::string directory;
};
OutputFields userKeyOutputFields(const std::string& firstPath, int count);

// ASCII lower case, for words typed on a command line.
std::string lowerCase(std::string_view text);

// A file name without its real extension: the text from the last '.' is
// dropped unless that '.' is the name's first character ("main.c" ->
// "main", "README" -> "README", ".profile" -> ".profile"). Case is kept.
std::string withoutRealExtension(const std::string& fileName);

// The one name an encrypted file gets from its source's name, for every
// front end: the name without its real extension + ".kvp", case kept as
// Linux keeps it ("Report.TXT" -> "Report.kvp", "main.c" -> "main.kvp",
// "README" -> "README.kvp", ".profile" -> ".profile.kvp").
std::string encryptedFileName(const std::string& sourceName);

// The output of one of several files to encrypt: outputDir +
// encryptedFileName of the source.
std::string outputNameForOneOfSeveral(const std::string& outputDir, const std::string& sourcePath);

}  // namespace kv
