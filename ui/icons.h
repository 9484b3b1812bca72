#pragma once

#include <QIcon>
#include <QPixmap>

// The project's own icons, drawn from the SVG files in ui/icons/ (compiled
// into this library as a Qt resource) and rendered into pixmaps here, so no
// SVG icon-engine plugin is needed at run time.
namespace kv::ui {

// The engine library's icon (resource 141): a padlock over a document sheet.
// Every window of the engine library carries it: the operation dialogs, the
// preferences sheet and the progress window.
QIcon libraryIcon();

// The program icon (resource 128): the same padlock over a folder, for the
// program's main window.
QIcon programIcon();

// The buttons of the program window's toolbar.
enum class ToolbarImage { Encrypt, Decrypt, Wipe, Statistics, Preferences, Send };

// The 32x32 image of a toolbar button, in the screen's device pixels (64x64
// at a scale factor of 2): `hot` gives the mouse-over image, the same
// drawing lightened on a soft highlight.
QPixmap toolbarPixmap(ToolbarImage image, bool hot);

}  // namespace kv::ui
