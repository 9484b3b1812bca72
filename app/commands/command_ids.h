#pragma once

// The program's command identifiers: menu items, toolbar buttons and the
// frame's own commands. The file list handles the file commands by the same
// numbers.
namespace kv::app::command {

inline constexpr int kEncryptWithPassword = 32790;
inline constexpr int kDecryptWithPassword = 32789;
inline constexpr int kEncryptWithUserKey = 32784;
inline constexpr int kDecryptWithUserKey = 32785;
inline constexpr int kWipe = 32788;
inline constexpr int kPreferences = 32771;
inline constexpr int kFileStatistics = 32795;    // menu
inline constexpr int kStatistics = 32773;        // toolbar
inline constexpr int kSendFiles = 32778;         // menu
inline constexpr int kSend = 32772;              // toolbar
inline constexpr int kFileManagerMenus = 32797;  // adds or removes the file managers' menus
inline constexpr int kAllFolders = 103;
inline constexpr int kToolbar = 59392;
inline constexpr int kStatusBar = 59393;
inline constexpr int kSmallIcons = 59408;
inline constexpr int kLargeIcons = 59409;
inline constexpr int kList = 59410;
inline constexpr int kDetails = 59411;
inline constexpr int kLineUp = 59412;
inline constexpr int kByName = 59413;
inline constexpr int kShowHiddenFiles = 32820;
inline constexpr int kAbout = 57664;
inline constexpr int kHelpTopics = 57667;
inline constexpr int kExit = 57665;

}  // namespace kv::app::command
