#pragma once

#include <sys/types.h>

#include <string>

namespace kv {
class Host;
struct FileHeader;
struct FileTask;
}  // namespace kv

namespace kv::test {

// An encrypted file written in one piece, header.body holding the whole
// encrypted body: the reference the streaming pipeline is checked against.
// Writes through a temporary file (header, body, Adler-32 trailer, sync,
// rename); the file gets the permission bits of `sourceMode` before it takes
// its name. With `replaceExisting` false an existing file at the path is
// never replaced. Returns 0, or 1 when the file could not be written
// (nothing is left under the output name; a failed trailer also shows "Cannot
// write checksum for file", caption "Error") or the job's method is not one
// of 1..20 (nothing is created).
int WriteEncryptedFile(const std::string& outputPath, const std::string& sourcePath, FileTask& task,
                       FileHeader& header, bool replaceExisting, mode_t sourceMode);

// Checks the trailer of the file at `path`. Messages when the file cannot
// be read: "Cannot write checksum for file" (open) or "Cannot open the
// file." (read), caption "Error".
bool VerifyChecksum(Host& host, const std::string& path);

}  // namespace kv::test
