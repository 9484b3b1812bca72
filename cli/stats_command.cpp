// korvessan-cli stats: the figures of the statistics window, as a short
// report or as one JSON object.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/input_files.h"
#include "cli/interrupt.h"
#include "engine/ops/compression.h"
#include "platform/atomic_file.h"
#include "platform/file_descriptor.h"
#include "shared/byte_statistics.h"
#include "shared/five_digit_format.h"
#include "shared/statistics_figures.h"

#include <CLI/CLI.hpp>

namespace kv::cli {

namespace {

// FILE "-" selects standard input; json chooses the single object over the report.
struct StatsOptions {
  bool json = false;
  std::string file;
};

// An absent figure becomes JSON null rather than a missing key, so every object carries the same
// keys.
nlohmann::json optionalNumber(const std::optional<double>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Writes the raw counts next to the derived figures: counts holds the count of each byte value and
// bitCounts the per-position bit counts; verdict is null whenever probability is.
void printJson(const ByteStatistics& statistics) {
  const ByteFigures bytes = byteFigures(statistics);
  const BitFigures bits = bitFigures(statistics);
  nlohmann::json report;
  report["length"] = statistics.length;
  report["counts"] = statistics.counts;
  report["bitCounts"] = statistics.bitCounts;
  report["encountered"] = bytes.encountered;
  report["largest"] = bytes.largest;
  report["average"] = bytes.average;
  report["encounteredAverage"] = bytes.encounteredAverage;
  report["deviation"] = bytes.deviation;
  report["chiSquare"] = optionalNumber(bytes.chiSquare);
  report["probability"] = optionalNumber(bytes.probability);
  report["verdict"] = bytes.probability ? nlohmann::json(randomnessVerdict(*bytes.probability)) : nullptr;
  report["zeros"] = bits.zeros;
  report["ones"] = bits.ones;
  report["compressible"] = IsCompressible(&statistics);
  // dump() without an indent puts the whole object on one line.
  std::printf("%s\n", report.dump().c_str());
}

// The label is left-aligned in 34 columns, so the values of every line start in the same column.
void line(const char* label, const std::string& value) { std::printf("%-34s%s\n", label, value.c_str()); }

// Chi-square, probability and verdict are printed only when both figures exist; otherwise the
// empty-file line stands in their place.
void printReport(const std::string& path, const ByteStatistics& statistics) {
  const ByteFigures bytes = byteFigures(statistics);
  const BitFigures bits = bitFigures(statistics);
  std::printf("File statistics: %s\n", escapedText(namePart(path)).c_str());
  line("Total number of bytes:", std::to_string(statistics.length));
  line("Number of encountered bytes:", std::to_string(bytes.encountered));
  line("Average total bytes count:", formatFiveDigits(bytes.average));
  line("Average encountered bytes count:", formatFiveDigits(bytes.encounteredAverage));
  line("Maximal count of one byte:", std::to_string(bytes.largest));
  line("Standart deviation:", formatFiveDigits(bytes.deviation));
  if (bytes.chiSquare && bytes.probability) {
    line("Chi-square:", formatFiveDigits(*bytes.chiSquare));
    line("Probability:", formatPercent(*bytes.probability));
    std::printf("%s\n", randomnessVerdict(*bytes.probability));
  } else {
    std::printf("An empty file has no chi-square.\n");
  }
  line("Compressible:", IsCompressible(&statistics) ? "yes" : "no");
  std::printf("Bits:\n");
  for (int k = 0; k < 8; ++k) {
    // Bit 0 is labelled lsb and bit 7 msb; the middle positions get their number, indented to the
    // same column.
    const std::string label = k == 0 ? "  lsb  0" : k == 7 ? "  msb  7" : "       " + std::to_string(k);
    // Each row is a 10-column label, then the count right-aligned in 20 columns, then its
    // percentage.
    std::printf("%-10s%20llu  %s\n", label.c_str(), static_cast<unsigned long long>(statistics.bitCounts[k]),
                formatFiveDigits(bits.bitPercent[k]).c_str());
  }
  // The zero and one totals follow in the same columns as the bit rows.
  std::printf("%-10s%20llu  %s\n", "  0 bits", static_cast<unsigned long long>(bits.zeros),
              formatFiveDigits(bits.zeroPercent).c_str());
  std::printf("%-10s%20llu  %s\n", "  1 bits", static_cast<unsigned long long>(bits.ones),
              formatFiveDigits(bits.onePercent).c_str());
}

// Counts what `fd` gives until its end: the length is what was read, not
// what the file system reports (a pipe has no size). Returns 0, or the
// errno of a failed read (EINTR when Ctrl-C stopped it).
int countUntilEnd(int fd, ByteStatistics& statistics) {
  // The progress callback ignores both byte counts and returns false once Ctrl-C is seen, which
  // stops countStream.
  const StreamCount count = countStream(fd, statistics, [](uint64_t, uint64_t) { return !interrupted(); });
  // interrupted() is asked again because Ctrl-C can arrive after the last callback; a stop takes
  // precedence over any readError.
  if (count.stopped || interrupted()) return EINTR;
  return count.readError;
}

int runStats(const StatsOptions& o) {
  // shown is the name used in messages and in the report heading.
  const bool standardInput = o.file == "-";
  const std::string shown = standardInput ? std::string("standard input") : o.file;
  ByteStatistics statistics;
  int error;
  if (standardInput) {
    error = countUntilEnd(STDIN_FILENO, statistics);
  } else {
    struct stat st;
    std::string problem;
    const FileDescriptor fd(openRegularFile(o.file, st, problem));
    // A negative descriptor means openRegularFile refused the path, and problem holds the reason.
    if (fd.get() < 0) {
      printMessage(o.file + ": " + problem);
      return kExitFailed;
    }
    error = countUntilEnd(fd.get(), statistics);
  }
  if (error != 0) {
    printMessage(shown + ": cannot read it: " + std::strerror(error));
    // An interrupted count ends with the usage status, and a failed read with the failure status.
    return interrupted() ? kExitUsage : kExitFailed;
  }
  if (o.json) {
    printJson(statistics);
  } else {
    printReport(shown, statistics);
  }
  return kExitOk;
}

}  // namespace

Command addStatsCommand(CLI::App& app) {
  auto o = std::make_shared<StatsOptions>();
  CLI::App* c = app.add_subcommand("stats", "Byte and bit statistics of a file, with the chi-square verdict");
  c->add_flag("--json", o->json, "Print one JSON object (with the 256 byte counts)");
  // FILE is required and may not be empty; "-" is told apart in runStats, not by the parser.
  c->add_option("FILE", o->file,
                "The file to examine (a regular file), or - to read standard input to its end and count what "
                "it gives")
      ->type_name("")
      ->required()
      ->check(nonEmpty());
  return {c, [o] { return runStats(*o); }};
}

}  // namespace kv::cli
