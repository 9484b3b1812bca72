#pragma once

#include <QString>

namespace kv::app {

// The file managers' "Korvessan" menus, offered once per user: the first
// start of the program runs the registration tool (korvessan-register
// --desktop with the engine library) when the handler is not registered
// yet, and notes that it did, so that menus the user removed later stay
// removed.
enum class MenuOffer { AlreadyRegistered, OfferedBefore, Started, ToolMissing, Failed };

// `tool` and `library` are full paths; `markerPath` is the note that the
// offer was made. Starts the tool without waiting for it.
MenuOffer offerFileManagerMenus(const QString& tool, const QString& library, const QString& markerPath);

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
