#pragma once

#include <string>
#include <vector>

namespace kv::shell {

// One argument of a desktop-entry Exec line: double-quoted (with `"`, '`',
// '$' and '\' escaped) when it holds a reserved character, and every '%'
// doubled so it is not taken for a field code.
std::string desktopExecArgument(const std::string& argument);

// The arguments as a desktop-entry Exec command followed by " %F".
std::string desktopExecLine(const std::vector<std::string>& arguments);

// A key-file string value: '\', newline, tab and carriage return escaped,
// and a space at either end written as \s so readers do not strip it.
std::string keyFileValue(const std::string& value);

// Every '%' doubled, for texts a file manager scans for field codes.
std::string doublePercents(const std::string& text);

// One shell word in single quotes ("'" written as '\'').
std::string shellWord(const std::string& word);

// Text or attribute content for XML: & < > " ' as entities.
std::string xmlText(const std::string& text);

// A menu text usable as one file name: '/' becomes U+2215 (which looks the
// same), and "." or ".." become one-dot leaders. The text has no NUL.
std::string fileNameForText(const std::string& text);

}  // namespace kv::shell
