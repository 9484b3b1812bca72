#pragma once

#include <string>
#include <vector>

namespace kv::shell {

// What an install wrote, so that removal takes away exactly that.
struct MenuManifest {
  std::vector<std::string> folders;  // created by us, parents first
  std::vector<std::string> files;    // written by us, each with our marker
  std::string thunarPath;            // uca.xml we added actions to; empty if none
  bool thunarCreated = false;        // the file did not exist before us
  std::string thunarBaseDigest;      // digest of its content without our actions when we created it
  std::vector<std::string> thunarIds;
  std::string cajaPath;         // caja-actions.conf whose level-zero order we edited; empty if none
  bool cajaCreated = false;     // the file did not exist before us
  bool cajaGroupAdded = false;  // its [runtime] group did not exist before us
};

// The manifest's place: $dataHome/korvessan/file-manager-menus.list.
std::string manifestPath(const std::string& dataHome);

std::string formatManifest(const MenuManifest& manifest);
// Returns 1 with `reason` for text that is not a manifest.
int parseManifest(const std::string& text, MenuManifest& manifest, std::string& reason);

// A short digest (FNV-1a, 64 bits, hex) to recognise unchanged content.
std::string contentDigest(const std::string& content);

}  // namespace kv::shell
