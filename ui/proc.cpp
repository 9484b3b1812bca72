/*
 * Provides the library's C entry points. Proc forwards to ProcReport, which first makes sure a
 * widget application exists, then copies the null-ended path list and runs the operation through a
 * QtHost. Once the run has returned, it reports each finished file to the callback. Any exception
 * is turned into 2 before it can cross the C boundary.
 */
#include "ui/proc.h"

#include <exception>
#include <string>
#include <vector>

#include "engine/ops/progress_window.h"
#include "engine/proc/run_operation.h"
#include "ui/application.h"
#include "ui/qt_host.h"

extern "C" int Proc(const char* const* files, int op, std::uintptr_t owner) {
  return ProcReport(files, op, owner, nullptr, nullptr);
}

extern "C" int ProcReport(const char* const* files, int op, std::uintptr_t owner,
                          void (*finished)(const char* path, void* context), void* context) {
  try {
    // Widgets need a widget application; a caller with a plain core
    // application cannot be served.
    if (!kv::ui::ensureApplication()) return 2;
    std::vector<std::string> paths;
    // A null `files` stops the loop at once, so the run gets an empty list.
    for (const char* const* each = files; each != nullptr && *each != nullptr; ++each)
      paths.emplace_back(*each);
    kv::ui::QtHost host;
    kv::RunReport report;
    const int result = kv::RunOperation(host, paths, op, static_cast<kv::WindowRef>(owner),
                                        kv::OperationCaller::Program, &report);
    if (finished != nullptr) {
      // The callback runs only after RunOperation has returned, so every path it sees belongs to
      // the ended run.
      for (const std::string& path : kv::finishedFiles(report, op)) finished(path.c_str(), context);
    }
    return result;
  } catch (const std::exception&) {
    // Every failure, known or not, gives the same code as a cancelled dialog.
    return 2;
  } catch (...) {
    return 2;
  }
}

extern "C" int CancelProc(void) { return kv::cancelShownProgressWindow() ? 1 : 0; }
