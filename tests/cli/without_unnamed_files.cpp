// without_unnamed_files PROGRAM [ARGUMENT...]: runs PROGRAM where no file
// system holds unnamed files (O_TMPFILE fails), so that its outputs in
// progress have hidden names. The process stays the same: PROGRAM takes
// its place.

#include <unistd.h>

#include <cstdio>

#include "support/unnamed_files.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: without_unnamed_files PROGRAM [ARGUMENT...]\n", stderr);
    return 127;
  }
  if (!kv::test::refuseUnnamedFiles()) {
    std::perror("without_unnamed_files: cannot refuse unnamed files");
    return 127;
  }
  ::execv(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
