/*
 * Wraps xdotool, run through runTool with a time limit, to find windows, read their geometry and
 * send pointer and key input. Each helper builds an argument list and, where it reads output,
 * splits it into non-empty lines.
 */
#include "support/x_desktop.h"

#include <cstdlib>
#include <sstream>

#include "support/child_process.h"

namespace kv::test {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string xdotool(const std::vector<std::string>& args, bool* ok, int seconds) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runTool(argv, seconds, ok);
}

Geometry geometryOf(const std::string& window) {
  Geometry geometry;
  // With --shell, xdotool prints KEY=value lines. Unknown keys are skipped, keys that are absent
  // leave their field at 0, and atoi turns text that is not a number into 0.
  for (const std::string& line : linesOf(xdotool({"getwindowgeometry", "--shell", window}))) {
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (key == "X") geometry.x = value;
    if (key == "Y") geometry.y = value;
    if (key == "WIDTH") geometry.width = value;
    if (key == "HEIGHT") geometry.height = value;
  }
  return geometry;
}

std::vector<std::string> visibleWindowsTitled(const std::string& title) {
  // The title is wrapped in ^ and $ so that only an exact match counts, not a title that merely
  // contains it.
  return linesOf(xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}));
}

std::vector<std::string> visibleWindowsOfClass(const std::string& windowClass) {
  return linesOf(xdotool({"search", "--onlyvisible", "--class", windowClass}));
}

void click(int x, int y, int times) {
  // --sync waits until the pointer has arrived, so the click lands at x, y.
  xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  if (times == 1) {
    xdotool({"click", "1"});
  } else {
    // Repeated clicks of button 1 are sent 60 ms apart, so a count of 2 gives a double click.
    xdotool({"click", "--repeat", std::to_string(times), "--delay", "60", "1"});
  }
}

// Keys are sent 30 ms apart so the window can take each one.
void typeText(const std::string& text) { xdotool({"type", "--delay", "30", text}); }

void pressKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"key", "--delay", "30"};
  args.insert(args.end(), keys.begin(), keys.end());
  xdotool(args);
}

}  // namespace kv::test
