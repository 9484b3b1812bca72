#pragma once

#include <QString>

namespace kv::app {

// The file managers' "Korvessan" menus are offered once per user: the
// first window asks whether to add them, unless they are there, the
// question was answered before (a note at `markerPath`), or the
// registration tool (a full path) is missing.
bool shouldOfferFileManagerMenus(const QString& tool, const QString& markerPath);
// Notes that the question was answered, whichever way; false when the note
// could not be written (the question then comes again).
bool keepMenuOfferAnswer(const QString& markerPath);

// Whether the file managers' menus are there now: the registration tool
// keeps a list of what it wrote for them while they are.
bool fileManagerMenusRegistered();

// Adds (`add`) or removes the file managers' menus through the
// registration tool (korvessan-register [-u] --desktop LIBRARY), waiting for
// it. Returns true on success; false with `failure` holding the tool's
// report, one line per file manager that failed ("NAME: REASON").
bool changeFileManagerMenus(const QString& tool, const QString& library, bool add, QString& failure);

// Where those are for this installation or build tree; empty when not found.
QString registrationToolPath();
QString engineLibraryPath();
QString menuOfferMarkerPath();

}  // namespace kv::app
