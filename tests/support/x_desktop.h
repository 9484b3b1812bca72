#pragma once

#include <string>
#include <vector>

// Driving windows on a test's private X server as a person would, through
// xdotool (DISPLAY must name that server).
namespace kv::test {

// The non-empty lines of a tool's output.
std::vector<std::string> linesOf(const std::string& text);

// Runs xdotool with `args` (at most `seconds`); its standard output.
std::string xdotool(const std::vector<std::string>& args, bool* ok = nullptr, int seconds = 10);

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
Geometry geometryOf(const std::string& window);

// Ids of the visible windows whose title is exactly `title`, or whose
// class is `windowClass`.
std::vector<std::string> visibleWindowsTitled(const std::string& title);
std::vector<std::string> visibleWindowsOfClass(const std::string& windowClass);

// Moves the pointer to x, y and clicks the left button `times` times.
void click(int x, int y, int times = 1);
void typeText(const std::string& text);
void pressKeys(const std::vector<std::string>& keys);

}  // namespace kv::test
