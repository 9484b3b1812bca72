#pragma once

#include <string>
#include <vector>

#include "engine/ops/folder_walk.h"
#include "engine/ops/worker.h"

namespace kv {

// What a run over folders tells the person, the same in every front end.

// The wipe's question when folders were given: the count, one line per
// given folder ("12 files under /home/ann/Old") and the names of the files
// given beside them (five lines at most, then "and N more"), that the
// folders the wipe leaves empty go too, and that wiped files cannot be
// recovered.
std::string folderWipeQuestionText(const FolderWalk& walk);

// When the walk found nothing to do: "There is no file to encrypt in the
// folder:" and the first given folder.
std::string nothingFoundText(int op, const FolderWalk& walk);

// The closing account of a run over folders: the counts (the walk's
// skipped and refused entries included), the refused entries by name (five
// at most), and for a wipe how many emptied folders were removed.
FolderRunCounts countOutcomes(const FolderWalk& walk, const RunReport& report);
std::string folderRunReportText(const FolderWalk& walk, const RunReport& report, int op, int foldersRemoved);

}  // namespace kv
