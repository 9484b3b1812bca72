#pragma once

namespace kv {

class DialogControls;
struct JobSettings;

// The encryption dialogs' line that says the originals will be wiped: shown
// while the run will wipe them (the "Wipe" setting, or the job's own
// choice), hidden otherwise, so that a box ticked once in Preferences never
// wipes later sources without a word.
inline constexpr int kWipeNoticeLine = 1090;
inline constexpr const char* kWipeNoticeText =
    "The original files are wiped after encryption (\"Wipe original file after encryption\" is on in "
    "Preferences).";
void showWipeNotice(DialogControls& controls, const JobSettings& job);

}  // namespace kv
