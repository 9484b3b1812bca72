#include "engine/ops/output_naming.h"

#include "engine/job/job_settings.h"
#include "platform/atomic_file.h"

namespace kv {

PathParts splitPath(const std::string& path) {
  PathParts parts;
  const size_t slash = path.rfind('/');
  std::string file = path;
  if (slash != std::string::npos) {
    parts.directory = path.substr(0, slash + 1);
    file = path.substr(slash + 1);
  }
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    parts.extension = file.substr(dot);
  }
  return parts;
}

std::string filesToEncryptText(int count) { return std::to_string(count) + " files to encrypt"; }

std::string lowerCase(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

void proposePassphraseOutput(JobSettings& job, const std::string& firstPath) {
  const PathParts parts = splitPath(firstPath);
  job.outputName = lowerCase(parts.name + ".kvp");
  job.outputDir = parts.directory;
}

OutputFields userKeyOutputFields(const std::string& firstPath, int count) {
  OutputFields fields;
  const PathParts parts = splitPath(firstPath);
  fields.name = count >= 2 ? filesToEncryptText(count) : parts.name + ".kvp";
  fields.directory = parts.directory;
  return fields;
}

std::string withoutRealExtension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0) return fileName;
  return fileName.substr(0, dot);
}

std::string outputNameForOneOfSeveral(const std::string& outputDir, const std::string& sourcePath) {
  const std::string name = namePart(sourcePath);
  const bool threeLetterExtension = name.size() > 4 && name[name.size() - 4] == '.';
  if (threeLetterExtension) return outputDir + name.substr(0, name.size() - 4) + ".kvp";
  return outputDir + withoutRealExtension(name) + ".kvp";
}

}  // namespace kv
