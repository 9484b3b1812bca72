/*
 * Derives the names of encrypted outputs. encryptedFileName drops the real extension and adds
 * ".kvp". The passphrase proposal, the user-key dialog fields and the names of a several-file run
 * all build on it, with namePart and directoryPart splitting the source path.
 */
#include "engine/ops/output_naming.h"

#include "engine/job/job_settings.h"
#include "platform/atomic_file.h"

namespace kv {

std::string filesToEncryptText(int count) { return std::to_string(count) + " files to encrypt"; }

std::string lowerCase(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    // Only ASCII A–Z change; bytes of multibyte UTF-8 characters pass through as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

void proposePassphraseOutput(JobSettings& job, const std::string& firstPath) {
  job.outputName = encryptedFileName(namePart(firstPath));
  job.outputDir = directoryPart(firstPath);
}

OutputFields userKeyOutputFields(const std::string& firstPath, int count) {
  OutputFields fields;
  fields.name = count >= 2 ? filesToEncryptText(count) : encryptedFileName(namePart(firstPath));
  fields.directory = directoryPart(firstPath);
  return fields;
}

std::string withoutRealExtension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) return fileName;
  return fileName.substr(0, dot);
}

std::string encryptedFileName(const std::string& sourceName) {
  return withoutRealExtension(sourceName) + ".kvp";
}

std::string outputNameForOneOfSeveral(const std::string& outputDir, const std::string& sourcePath) {
  // The two parts are joined without adding a separator, so outputDir must already end with one.
  return outputDir + encryptedFileName(namePart(sourcePath));
}

}  // namespace kv
