/*
 * Reads and writes the manifest. It has a header line, then one line per folder, file, uca.xml
 * record, recorded action id and caja record. Fields are tab-separated. The first field, the kind,
 * is written and read raw; every later field is escaped by formatManifest and unescaped by
 * parseManifest. Thunar-id lines follow the thunar line only when a uca.xml path is set.
 */
#include "shell/file_manager_menus/menu_manifest.h"

#include <cstdint>
#include <cstdio>

namespace kv::shell {

namespace {

constexpr char kHeader[] = "korvessan file-manager menus 1\n";

// Fields are tab-separated; '\', tab and newline inside them are escaped.
std::string escapeField(const std::string& field) {
  std::string out;
  for (char c : field) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

int unescapeField(const std::string& raw, std::string& field) {
  field.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      field += raw[i];
      continue;
    }
    // A lone backslash at the end, or any escape other than "\\", "\t" and "\n", is malformed.
    if (++i == raw.size()) return 1;
    if (raw[i] == '\\') {
      field += '\\';
    } else if (raw[i] == 't') {
      field += '\t';
    } else if (raw[i] == 'n') {
      field += '\n';
    } else {
      return 1;
    }
  }
  return 0;
}

void addLine(std::string& out, const std::string& kind, const std::vector<std::string>& fields) {
  out += kind;
  for (const std::string& field : fields) out += '\t' + escapeField(field);
  out += '\n';
}

}  // namespace

std::string manifestPath(const std::string& dataHome) {
  return dataHome + "/korvessan/file-manager-menus.list";
}

std::string formatManifest(const MenuManifest& manifest) {
  std::string out = kHeader;
  for (const std::string& folder : manifest.folders) addLine(out, "folder", {folder});
  for (const std::string& file : manifest.files) addLine(out, "file", {file});
  if (!manifest.thunarPath.empty()) {
    addLine(
        out, "thunar",
        {manifest.thunarPath, manifest.thunarCreated ? "created" : "existing", manifest.thunarBaseDigest});
    for (const std::string& id : manifest.thunarIds) addLine(out, "thunar-id", {id});
  }
  if (!manifest.cajaPath.empty()) {
    addLine(out, "caja",
            {manifest.cajaPath, manifest.cajaCreated ? "created" : "existing",
             manifest.cajaGroupAdded ? "group-added" : "group-existing"});
  }
  return out;
}

int parseManifest(const std::string& text, MenuManifest& manifest, std::string& reason) {
  manifest = MenuManifest();
  // compare fails on a text shorter than the header, so an empty or truncated file is rejected.
  if (text.compare(0, sizeof kHeader - 1, kHeader) != 0) {
    reason = "not a list of Korvessan's file-manager menus";
    return 1;
  }
  size_t at = sizeof kHeader - 1;
  int lineNumber = 1;
  while (at < text.size()) {
    ++lineNumber;
    const size_t end = text.find('\n', at);
    // Every line, the last one included, must end with a newline.
    if (end == std::string::npos) {
      reason = "line " + std::to_string(lineNumber) + " is incomplete";
      return 1;
    }
    std::vector<std::string> fields;
    size_t start = at;
    for (;;) {
      const size_t tab = text.find('\t', start);
      // A tab beyond this line's end belongs to a later line, so the field stops at the newline.
      const size_t stop = tab == std::string::npos || tab > end ? end : tab;
      std::string field;
      // Only the first field, the kind, is taken raw. For example, "file", a tab, then "/a\tb"
      // written with a backslash gives the kind "file" and a path holding a real tab.
      if (!fields.empty() || start != at) {
        if (unescapeField(text.substr(start, stop - start), field) != 0) {
          reason = "line " + std::to_string(lineNumber) + " has a malformed escape";
          return 1;
        }
      } else {
        field = text.substr(start, stop - start);
      }
      fields.push_back(field);
      if (stop == end) break;
      start = stop + 1;
    }
    // fields always has at least one entry, because the loop pushes before it can break.
    const std::string& kind = fields[0];
    bool ok = true;
    if (kind == "folder" && fields.size() == 2) {
      manifest.folders.push_back(fields[1]);
    } else if (kind == "file" && fields.size() == 2) {
      manifest.files.push_back(fields[1]);
    } else if (kind == "thunar" && fields.size() == 4 &&
               (fields[2] == "created" || fields[2] == "existing")) {
      manifest.thunarPath = fields[1];
      manifest.thunarCreated = fields[2] == "created";
      manifest.thunarBaseDigest = fields[3];
    } else if (kind == "caja" && fields.size() == 4 && (fields[2] == "created" || fields[2] == "existing") &&
               (fields[3] == "group-added" || fields[3] == "group-existing")) {
      manifest.cajaPath = fields[1];
      manifest.cajaCreated = fields[2] == "created";
      manifest.cajaGroupAdded = fields[3] == "group-added";
    } else if (kind == "thunar-id" && fields.size() == 2) {
      manifest.thunarIds.push_back(fields[1]);
    } else {
      ok = false;
    }
    // Every path we record is absolute.
    if (ok && kind != "thunar-id" && (fields[1].empty() || fields[1][0] != '/')) ok = false;
    if (!ok) {
      reason = "line " + std::to_string(lineNumber) + " is not understood";
      return 1;
    }
    at = end + 1;
  }
  return 0;
}

std::string contentDigest(const std::string& content) {
  // A 64-bit hash that, for each byte, XORs the byte in and then multiplies. It is printed as 16
  // lowercase hex digits and is only compared for equality with a stored digest.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : content) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace kv::shell
