// The program window's two speed targets, on the offscreen platform:
// listing a folder of 10,000 files (target: under one second), and the
// statistics of a 1 GiB file counted as the statistics window counts them
// (target: no slower than `korvessan-cli stats` on the same file, both from
// the page cache). Exits 1 when a target is missed.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/file_list/file_list_view.h"
#include "shared/byte_statistics.h"

namespace {

// Sorts a copy and takes the middle element: for five values that is index 2, the third smallest;
// for an even count it is the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Writes whole 1 MiB blocks, so the file's length is `size` rounded up to a multiple of 1 MiB; 1
// GiB is exactly 1024 blocks. The fixed seed gives the same bytes on every run. Returns false when
// the open, any write or the close fails.
bool writeFile(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::vector<uint8_t> block(1 << 20);
  std::mt19937_64 random(42);
  for (uint64_t written = 0; written < size; written += block.size()) {
    // The block size is a multiple of 8, so each 64-bit word fills eight bytes without running
    // past the end.
    for (size_t i = 0; i < block.size(); i += 8) {
      const uint64_t word = random();
      std::copy_n(reinterpret_cast<const uint8_t*>(&word), 8, block.data() + i);
    }
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      ::close(fd);
      return false;
    }
  }
  return ::close(fd) == 0;
}

// Milliseconds for the statistics window's count: on a worker thread, with
// its progress callback.
double windowCount(const std::string& path) {
  // The timer starts before the thread does, so creating and joining the worker count toward the
  // window's time.
  QElapsedTimer timer;
  timer.start();
  int result = -1;
  // The callback runs on the worker thread, so the count it stores is atomic; it only records
  // progress and returns true every time.
  std::atomic<uint64_t> seen{0};
  std::thread worker([&] {
    kv::ByteStatistics statistics;
    result = kv::gatherByteStatistics(path, statistics, nullptr, [&seen](uint64_t counted, uint64_t) {
      seen.store(counted, std::memory_order_relaxed);
      return true;
    });
  });
  // Joining before reading `result` makes the worker's write to it visible here.
  worker.join();
  return result == 0 ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

// Milliseconds for `korvessan-cli stats FILE`, output thrown away.
double cliCount(const std::string& cli, const std::string& path) {
  QElapsedTimer timer;
  timer.start();
  // The timer covers fork, exec and the command's own start-up, not just its counting.
  const pid_t child = ::fork();
  if (child == 0) {
    // Only standard output is discarded; messages on standard error still show. A failed exec
    // exits with 127, which makes the result -1.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execl(cli.c_str(), cli.c_str(), "stats", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

// korvessan-cli of the same build: given, or found beside this program
// (the build's cli folder next to its bench folder); empty when none is.
std::string findCli(int argc, char** argv) {
  // A first argument is taken as the path unchecked; the search below only runs without one.
  if (argc > 1) return argv[1];
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  // The first executable candidate wins, tried in this order.
  for (const char* relative : {"../cli/korvessan-cli", "../../cli/korvessan-cli", "korvessan-cli"}) {
    const std::filesystem::path candidate = self.parent_path() / relative;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal().string();
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp fills in the X's; without a scratch folder there is nothing to measure, hence exit
  // status 2.
  char scratch[] = "/tmp/kv-window-bench-XXXXXX";
  if (::mkdtemp(scratch) == nullptr) return 2;
  const std::string dir = scratch;
  // The runtime folder gets owner-only permissions before Qt starts. QT_QPA_PLATFORM is set with
  // overwrite 0, so a platform chosen by the caller stays.
  std::filesystem::create_directory(dir + "/runtime");
  std::filesystem::permissions(dir + "/runtime", std::filesystem::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  bool met = true;

  const std::string folder = dir + "/many";
  std::filesystem::create_directory(folder);
  // Every third index (0, 3, …, 9999) gets .kvp, so 3,334 .kvp files and 6,666 .txt files, all
  // empty.
  for (int i = 0; i < 10'000; ++i) {
    const std::string name = folder + "/file " + std::to_string(i) + (i % 3 == 0 ? ".kvp" : ".txt");
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  // The view is shown and its events processed once before timing, so the first paint is not
  // counted.
  kv::app::FileListView list(nullptr);
  list.resize(900, 600);
  list.show();
  QApplication::processEvents();
  std::vector<double> listings;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer timer;
    timer.start();
    list.showFolder(QString::fromStdString(folder));
    QApplication::processEvents();  // the rows painted too
    listings.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  const double listing = median(listings);
  std::printf("listing 10,000 files: %.0f ms (median of 5; target < 1000 ms) %s\n", listing,
              listing < 1000 ? "met" : "MISSED");
  met &= listing < 1000;

  const std::string big = dir + "/big";
  const std::string cli = findCli(argc, argv);
  // A missing command fails the run but the window's count is still measured and printed.
  if (cli.empty()) {
    std::printf(
        "korvessan-cli is not beside window_bench (give its path as the first argument): the window's "
        "statistics are not compared with it\n");
    met = false;
  }
  if (!writeFile(big, uint64_t{1} << 30)) {
    std::printf("cannot write the 1 GiB file in %s\n", dir.c_str());
    met = false;
  } else {
    // This untimed count brings the file into the page cache so both timed counts read from
    // memory.
    windowCount(big);  // into the page cache
    std::vector<double> window, command;
    for (int run = 0; run < 3; ++run) {
      window.push_back(windowCount(big));
      if (!cli.empty()) command.push_back(cliCount(cli, big));
    }
    const double w = median(window);
    std::printf("statistics of 1 GiB, window's count: %.0f ms (%.0f MiB/s)\n", w, 1024 / (w / 1000));
    // Each failed command run returns -1, so a minimum above zero means every run succeeded.
    const bool cliRan = !command.empty() && *std::min_element(command.begin(), command.end()) > 0;
    if (!cli.empty() && !cliRan) {
      std::printf("%s stats did not run to its end: the window's statistics are not compared with it\n",
                  cli.c_str());
      met = false;
    } else if (!cli.empty()) {
      const double c = median(command);
      std::printf(
          "statistics of 1 GiB, korvessan-cli stats: %.0f ms (%.0f MiB/s); target: window no slower %s\n", c,
          1024 / (c / 1000), w <= c * 1.05 ? "met" : "MISSED");
      // Five percent of slack: with the command at 400 ms, the window meets the target up to 420
      // ms. A failed window count (-1) never meets it.
      met &= w > 0 && c > 0 && w <= c * 1.05;
    }
  }
  // The error_code overload keeps a failed cleanup from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return met ? 0 : 1;
}
