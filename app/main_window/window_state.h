#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

#include "app/file_list/file_list_view.h"

namespace kv::app {

// The window's own choices kept between starts, in a small file of
// "key=value" lines beside the settings (windowStatePath()). The file comes
// from outside: each field is read only when its value is whole and within
// bounds, and is otherwise left empty, whatever the rest of the file holds.
struct WindowState {
  struct Sort {
    int column = 0;
    Qt::SortOrder order = Qt::AscendingOrder;
  };

  std::optional<bool> showHidden;
  std::optional<QString> folder;  // the folder listed last, an absolute path
  std::optional<QRect> geometry;  // position and size of the window when not maximized
  std::optional<bool> maximized;
  std::optional<int> treeWidth;  // the folder tree bar's width
  std::optional<bool> treeVisible;
  std::optional<ListStyle> listStyle;
  std::optional<Sort> sort;
  std::optional<QList<int>> columnWidths;  // Name, Size, Type, Modified
};

// Reads the fields of a state file's text; unknown keys, bad values and a
// last line without its line break are skipped, a later valid line of a key
// wins over an earlier one.
WindowState parseWindowState(const QByteArray& text);
// The text of a state file holding the fields that are set.
QByteArray formatWindowState(const WindowState& state);

// The state in the file at `path`; an empty state when it cannot be read.
WindowState readWindowState(const QString& path);
// Replaces the file at `path` (its folder made when missing) with one
// holding `state`: written beside it and renamed over it, so a crash leaves
// the old file or the new one. False when it could not be written.
bool writeWindowState(const QString& path, const WindowState& state);

// Whether a window at `geometry` can be reached on one of `screens` (their
// available areas): enough of it to grab and move lies on one of them.
bool reachableOnScreens(const QRect& geometry, const QList<QRect>& screens);

}  // namespace kv::app
