#pragma once

namespace kv::cli {

// The tool's exit statuses.
inline constexpr int kExitOk = 0;      // every file was processed
inline constexpr int kExitFailed = 1;  // a file failed, was refused or skipped
inline constexpr int kExitUsage = 2;   // a usage error, or the run stopped before any file

}  // namespace kv::cli
