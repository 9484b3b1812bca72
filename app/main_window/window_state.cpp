/*
 * Turns the window state between its file text and a WindowState, reads and writes that file, and
 * judges whether a saved geometry can still be reached. parseWindowState checks every value
 * through small parsers (flag, numbers, geometryOf, styleOf, sortOf, folderOf), and each of them
 * returns nothing on any doubt, so a bad value leaves its field unset. formatWindowState writes
 * the same keys in the forms those parsers accept. kStyleNames is the one table that both
 * directions use for list styles, so a name changed there changes what is read and what is written
 * alike.
 */
#include "app/main_window/window_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <utility>

#include "platform/atomic_file.h"

namespace kv::app {

namespace {

// A state file is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMostBytesRead = 64 * 1024;
// Longest folder path accepted, in bytes; a longer "folder" value is ignored.
constexpr int kMostPathBytes = 4096;

// Bounds that any real screen, window and column stays within.
constexpr int kLeastWindowSide = 100;
// A window side passes from kLeastWindowSide to kMostWindowSide; coordinates may be negative, down
// to minus kMostCoordinate.
constexpr int kMostWindowSide = 16384;
constexpr int kMostCoordinate = 32767;
constexpr int kLeastTreeWidth = 40;
constexpr int kLeastColumnWidth = 16;
constexpr int kMostWidth = 4000;
// Number of list columns: columnWidths needs exactly this many values, and a sort column must lie
// in 0 to kColumns - 1, that is 0 to 3.
constexpr int kColumns = 4;

// What of a window must lie on a screen for it to be grabbed and moved.
constexpr int kReachableWidth = 100;
// Used by reachableOnScreens: at least this much width and height of the window, or the whole
// window if it is smaller, must be shared with one screen.
constexpr int kReachableHeight = 50;

constexpr std::array<std::pair<ListStyle, const char*>, 4> kStyleNames{{{ListStyle::Icon, "largeIcons"},
                                                                        {ListStyle::SmallIcon, "smallIcons"},
                                                                        {ListStyle::List, "list"},
                                                                        {ListStyle::Report, "details"}}};

// Only the exact texts "1" and "0" count; "true", " 1" or "01" give nothing.
std::optional<bool> flag(const QByteArray& value) {
  if (value == "1") return true;
  if (value == "0") return false;
  return std::nullopt;
}

// Whole decimal numbers, separated by commas, each within [least, most];
// nothing unless there are exactly `count`.
std::optional<QList<int>> numbers(const QByteArray& value, qsizetype count, int least, int most) {
  const QList<QByteArray> parts = value.split(',');
  // A wrong count fails before any number is read: "10,20,800" gives nothing for the four geometry
  // values. Splitting an empty value gives one empty part, and toInt fails on it, so an empty
  // value is never accepted.
  if (parts.size() != count) return std::nullopt;
  QList<int> result;
  for (const QByteArray& part : parts) {
    bool ok = false;
    const int number = part.toInt(&ok);
    // toInt allows spaces around the digits; a state file has none.
    if (!ok || part.trimmed() != part || number < least || number > most) return std::nullopt;
    result << number;
  }
  return result;
}

std::optional<QRect> geometryOf(const QByteArray& value) {
  const std::optional<QList<int>> position = numbers(value, 4, -kMostCoordinate, kMostCoordinate);
  if (!position) return std::nullopt;
  // QRect takes x, y, width and height in that order, the order formatWindowState writes;
  // "10,20,800,600" is a window at (10,20), 800 wide and 600 high.
  const QRect rect((*position)[0], (*position)[1], (*position)[2], (*position)[3]);
  const auto sideFits = [](int side) { return side >= kLeastWindowSide && side <= kMostWindowSide; };
  // A rect such as "0,0,50,600" is refused whole, because its width is under kLeastWindowSide.
  if (!sideFits(rect.width()) || !sideFits(rect.height())) return std::nullopt;
  return rect;
}

std::optional<ListStyle> styleOf(const QByteArray& value) {
  // Matches only the exact saved names in kStyleNames; case and spaces count.
  for (const auto& [style, name] : kStyleNames) {
    if (value == name) return style;
  }
  return std::nullopt;
}

std::optional<WindowState::Sort> sortOf(const QByteArray& value) {
  const QList<QByteArray> parts = value.split(',');
  if (parts.size() != 2) return std::nullopt;
  // The column part goes through numbers with a count of one: "2,descending" gives column 2, while
  // "4,ascending" or "-1,ascending" gives nothing.
  const std::optional<QList<int>> column = numbers(parts[0], 1, 0, kColumns - 1);
  if (!column) return std::nullopt;
  if (parts[1] == "ascending") return WindowState::Sort{column->front(), Qt::AscendingOrder};
  if (parts[1] == "descending") return WindowState::Sort{column->front(), Qt::DescendingOrder};
  return std::nullopt;
}

std::optional<QString> folderOf(const QByteArray& value) {
  // Keeps only an absolute path of at most kMostPathBytes with no zero byte. Its bytes become text
  // through the local file-name encoding, which QFile::encodeName in formatWindowState turns back
  // into bytes.
  if (!value.startsWith('/') || value.size() > kMostPathBytes || value.contains('\0')) return std::nullopt;
  return QFile::decodeName(value);
}

QByteArray joined(const QList<int>& values) {
  QByteArray text;
  // A comma goes before every value but the first: {800, 600} gives "800,600".
  for (int value : values) text += (text.isEmpty() ? "" : ",") + QByteArray::number(value);
  return text;
}

}  // namespace

WindowState parseWindowState(const QByteArray& text) {
  WindowState state;
  // split always gives at least one part, so removeLast always has one to remove. When the text
  // ends in '\n', the last part is empty, and that empty part is the one removed.
  QList<QByteArray> lines = text.split('\n');
  // Only whole lines count: a file cut short may end in a number cut short.
  lines.removeLast();
  for (const QByteArray& line : lines) {
    const qsizetype equals = line.indexOf('=');
    // Skips lines with no '=' (index -1) and lines that start with '=' (an empty key). The value
    // is everything after the first '=', so it may itself hold '='.
    if (equals <= 0) continue;
    const QByteArray key = line.left(equals);
    const QByteArray value = line.mid(equals + 1);
    // A key overwrites its field only when its value is good: with "maximized=1" and then
    // "maximized=x", the field stays true.
    if (key == "showHidden") {
      if (const auto read = flag(value)) state.showHidden = read;
    } else if (key == "folder") {
      if (const auto read = folderOf(value)) state.folder = read;
    } else if (key == "geometry") {
      if (const auto read = geometryOf(value)) state.geometry = read;
    } else if (key == "maximized") {
      if (const auto read = flag(value)) state.maximized = read;
    } else if (key == "treeWidth") {
      if (const auto read = numbers(value, 1, kLeastTreeWidth, kMostWidth)) state.treeWidth = read->front();
    } else if (key == "treeVisible") {
      if (const auto read = flag(value)) state.treeVisible = read;
    } else if (key == "listStyle") {
      if (const auto read = styleOf(value)) state.listStyle = read;
    } else if (key == "sort") {
      if (const auto read = sortOf(value)) state.sort = read;
    } else if (key == "columnWidths") {
      if (const auto read = numbers(value, kColumns, kLeastColumnWidth, kMostWidth))
        state.columnWidths = read;
    }
  }
  return state;
}

QByteArray formatWindowState(const WindowState& state) {
  QByteArray text;
  const auto line = [&text](const char* key, const QByteArray& value) {
    text += QByteArray(key) + '=' + value + '\n';
  };
  // Fields are written in a fixed order, each only when set; an unset field gives no line, and
  // parseWindowState then leaves it unset again.
  if (state.showHidden) line("showHidden", *state.showHidden ? "1" : "0");
  if (state.folder) {
    const QByteArray path = QFile::encodeName(*state.folder);
    // A name with a line break cannot be kept on one line.
    if (!path.contains('\n') && !path.contains('\r')) line("folder", path);
  }
  if (state.geometry) {
    const QRect& g = *state.geometry;
    line("geometry", joined({g.x(), g.y(), g.width(), g.height()}));
  }
  if (state.maximized) line("maximized", *state.maximized ? "1" : "0");
  if (state.treeWidth) line("treeWidth", QByteArray::number(*state.treeWidth));
  if (state.treeVisible) line("treeVisible", *state.treeVisible ? "1" : "0");
  if (state.listStyle) {
    for (const auto& [style, name] : kStyleNames) {
      // A style not found in kStyleNames writes no listStyle line.
      if (style == *state.listStyle) line("listStyle", name);
    }
  }
  if (state.sort) {
    // Written as "column,order", e.g. "1,descending", the form that sortOf reads.
    line("sort", QByteArray::number(state.sort->column) +
                     (state.sort->order == Qt::AscendingOrder ? ",ascending" : ",descending"));
  }
  if (state.columnWidths) line("columnWidths", joined(*state.columnWidths));
  return text;
}

WindowState readWindowState(const QString& path) {
  QFile file(path);
  // A file that is missing or cannot be opened gives a state with every field unset.
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Reads at most kMostBytesRead bytes. If the file is longer, the line cut at that point lacks
  // its line break, so parseWindowState drops it.
  return parseWindowState(file.read(kMostBytesRead));
}

bool writeWindowState(const QString& path, const WindowState& state) {
  // The result of mkpath is not checked; only the AtomicFile steps below decide what is returned.
  QDir().mkpath(QFileInfo(path).path());
  const QByteArray text = formatWindowState(state);
  AtomicFile file;
  // The file is opened with mode 0600 (owner read and write). The three steps run in order and
  // stop at the first failure, so true comes back only after a completed commit.
  return file.open(QFile::encodeName(path).toStdString(), 0600) &&
         file.write(text.constData(), static_cast<size_t>(text.size())) && file.commit(true);
}

bool reachableOnScreens(const QRect& geometry, const QList<QRect>& screens) {
  return std::any_of(screens.begin(), screens.end(), [&geometry](const QRect& screen) {
    const QRect shared = screen.intersected(geometry);
    // The top edge, where the title bar is grabbed, must be on the screen.
    const bool topOnScreen =
        geometry.top() >= screen.top() && geometry.top() <= screen.bottom() - kReachableHeight;
    // Because of the min, a window narrower than kReachableWidth does not fail outright; it needs
    // its whole width on the screen instead.
    return topOnScreen && shared.width() >= std::min(kReachableWidth, geometry.width()) &&
           shared.height() >= std::min(kReachableHeight, geometry.height());
  });
}

}  // namespace kv::app
