#include "engine/ops/wipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/file_task.h"
#include "engine/job/job_settings.h"
#include "engine/ops/wipe_steps.h"
#include "platform/file_extents.h"
#include "support/expected_messages.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::Bytes;
using test::fileExists;
using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr size_t kChunk = kWipeChunkSize;

struct RecordedWrite {
  uint64_t offset;
  Bytes data;
  int32_t percentBefore;  // task.percent when the write was made
};

enum Pattern { kZeros, kOnes, kRandom };

Pattern patternOf(const Bytes& data) {
  if (std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0x00; })) return kZeros;
  if (std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0xFF; })) return kOnes;
  return kRandom;
}

int32_t percentOf(FileTask& task) {
  std::lock_guard<std::mutex> guard(task.run.EngineLock);
  return task.percent;
}

std::string errorText(int error) { return std::strerror(error); }

// The data ranges of a file as SEEK_DATA / SEEK_HOLE report them.
std::vector<std::pair<off_t, off_t>> dataRanges(const std::string& path) {
  std::vector<std::pair<off_t, off_t>> ranges;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return ranges;
  off_t at = 0;
  for (;;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) break;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    ranges.emplace_back(data, hole);
    at = hole;
  }
  ::close(fd);
  return ranges;
}

// Where the file's bytes lie on the device, or nothing when the file system
// cannot tell.
std::vector<std::pair<uint64_t, uint64_t>> physicalExtents(const std::string& path) {
  std::vector<std::pair<uint64_t, uint64_t>> places;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return places;
  KernelExtentQuery query;
  std::vector<FileExtent> extents;
  if (listExtents(query, fd, extents) == 0) {
    for (const FileExtent& e : extents) places.emplace_back(e.physical, e.length);
  }
  ::close(fd);
  return places;
}

// Every test runs the wipe in an environment that records what it does:
// the lines it writes, each pattern write, each rename and each deletion.
// The environment is the run's own, given through the task's settings.
class WipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    task.run.host = &lines_;
    job.wipeEnvironment = environment;
    task.run.jobSettings = &job;
    WipeEnvironment& env = *environment;
    env.readRounds = [this] { return rounds; };
    env.beforeWrite = [this](uint64_t offset, const uint8_t* data, size_t length) {
      writes.push_back({offset, Bytes(data, data + length), percentOf(task)});
      return failWrite ? failWrite(writes.size()) : 0;
    };
    // Renames and deletions are recorded, then made by the real ones.
    env.rename = [this, realRename = env.rename](const std::string& from, const std::string& to) {
      renames.push_back(to);
      if (renameError) {
        if (const int error = renameError(from, to); error != 0) return error;
      }
      return realRename(from, to);
    };
    env.remove = [this, realRemove = env.remove](const std::string& path) {
      removed.push_back(path);
      if (beforeRemove) beforeRemove(path);
      if (removeError != 0) return removeError;
      return realRemove(path);
    };
  }

  // The wipe's account, as the host received it.
  std::string output() const { return lines_.noticeText(); }
  // The per-file question the window would ask.
  std::string question() const { return fileMessages(task.outcome, true).text(); }

  int wipe(const std::string& path) {
    task.path = path;
    task.outcome = FileResult{};
    return WipeOneFile(&task);
  }

  // The question about a file not wiped; `error`, when known, is the reason it gives.
  static std::string cannotWipe(const std::string& path, int error = 0) {
    return test::fileBox("Cannot wipe the file: ", path, reasonOf(error), true);
  }
  static std::string notRemoved(const std::string& path, int error = 0) {
    return test::fileBox("The file was overwritten, but its name could not be removed: ", path,
                         reasonOf(error), true);
  }
  static std::string replaced(const std::string& path) {
    return test::fileBox("The file was replaced while it was wiped; the new file was left as it is: ", path,
                         "", true);
  }
  static std::string reasonOf(int error) { return error == 0 ? "" : std::strerror(error) + std::string("."); }

  // Puts a new file with `content` under `name` as an editor saves: written
  // beside it, then renamed over it.
  void saveOver(const std::string& name, const Bytes& content) {
    const std::string beside = dir.file("saved.tmp");
    writeFile(beside, content);
    ASSERT_EQ(::rename(beside.c_str(), name.c_str()), 0);
  }

  // The random pattern as far as the writes show it: the longest random
  // write, of which every other random write must be a prefix.
  Bytes randomBlock() const {
    Bytes longest;
    for (const RecordedWrite& w : writes) {
      if (patternOf(w.data) == kRandom && w.data.size() > longest.size()) longest = w.data;
    }
    return longest;
  }

  TempDir dir;
  std::shared_ptr<WipeEnvironment> environment = std::make_shared<WipeEnvironment>(defaultWipeEnvironment());
  JobSettings job{2};
  RunContext run;
  FileTask task{run};
  int32_t rounds = 1;
  std::vector<RecordedWrite> writes;
  std::vector<std::string> renames;
  std::vector<std::string> removed;
  // Returns an errno to fail the n-th write (counting from 1), or 0.
  std::function<int(size_t n)> failWrite;
  // Returns an errno to fail this rename, or 0 to let it happen.
  std::function<int(const std::string& from, const std::string& to)> renameError;
  std::function<void(const std::string& path)> beforeRemove;
  int removeError = 0;

 private:
  test::ScriptedHost lines_;
};

// ---------------------------------------------------------------------------
// Overwriting a regular file

struct OverwriteCase {
  int32_t rounds;
  size_t size;
};

class WipeOverwrite : public WipeTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(WipeOverwrite, EveryChunkGetsAllRoundsOfTheThreePatternsInPlace) {
  const OverwriteCase c = GetParam();
  rounds = c.rounds;
  const std::string path = dir.file("data.bin");
  writeFile(path, test::randomBytes(c.size, 7));
  const auto placesBefore = physicalExtents(path);

  Bytes contentAtDelete;
  std::vector<std::pair<uint64_t, uint64_t>> placesAtDelete;
  beforeRemove = [&](const std::string& p) {
    contentAtDelete = readFile(p);
    placesAtDelete = physicalExtents(p);
  };

  EXPECT_EQ(wipe(path), 0);
  EXPECT_EQ(output(), path + "...deleted.\n");
  EXPECT_TRUE(dir.entries().empty());

  // The writes: chunk by chunk, each chunk all rounds × (0x00, 0xFF, random),
  // the percent moving only between chunks.
  std::vector<std::pair<uint64_t, size_t>> chunks;
  for (uint64_t at = 0; at < c.size; at += kChunk) chunks.emplace_back(at, std::min(kChunk, c.size - at));
  size_t w = 0;
  int32_t percent = 0;
  for (const auto& [offset, length] : chunks) {
    for (int32_t r = 0; r < c.rounds; ++r) {
      for (const Pattern p : {kZeros, kOnes, kRandom}) {
        ASSERT_LT(w, writes.size());
        SCOPED_TRACE("write " + std::to_string(w));
        EXPECT_EQ(writes[w].offset, offset);
        EXPECT_EQ(writes[w].data.size(), length);
        EXPECT_EQ(patternOf(writes[w].data), p);
        EXPECT_EQ(writes[w].percentBefore, percent);
        ++w;
      }
    }
    percent = static_cast<int32_t>((offset + length) * 100 / c.size);
  }
  EXPECT_EQ(w, writes.size());
  EXPECT_EQ(percentOf(task), c.size == 0 ? 0 : 100);

  // One random block serves every write, and it is no fixed pattern.
  const Bytes random = randomBlock();
  for (const RecordedWrite& write : writes) {
    if (patternOf(write.data) == kRandom) {
      EXPECT_TRUE(std::equal(write.data.begin(), write.data.end(), random.begin()));
    }
  }
  if (random.size() == kChunk) {
    EXPECT_GT(std::set<uint8_t>(random.begin(), random.end()).size(), 200u);
  }

  // Just before the deletion the file has its old length, lies where it
  // lay, and holds the last pattern: the random one in every chunk.
  ASSERT_EQ(contentAtDelete.size(), c.size);
  for (const auto& [offset, length] : chunks) {
    EXPECT_TRUE(std::equal(contentAtDelete.begin() + offset, contentAtDelete.begin() + offset + length,
                           random.begin()));
  }
  EXPECT_EQ(placesAtDelete, placesBefore);
}

INSTANTIATE_TEST_SUITE_P(Wipe, WipeOverwrite,
                         ::testing::Values(OverwriteCase{1, 0}, OverwriteCase{3, 0}, OverwriteCase{1, 5},
                                           OverwriteCase{2, 2 * kChunk + 5}, OverwriteCase{1, 2 * kChunk + 5},
                                           OverwriteCase{3, 2 * kChunk + 5}));

TEST_F(WipeTest, ARoundCountOutsideTheValidRangeKeepsTheLastValidOne) {
  // A count taken as it is read would write for ever; stop well before.
  failWrite = [](size_t n) { return n > 60 ? EFBIG : 0; };
  rounds = 2;
  writeFile(dir.file("first"), Bytes(10, 1));
  ASSERT_EQ(wipe(dir.file("first")), 0);
  ASSERT_EQ(writes.size(), 6u);
  // 0 is no valid count either: a wipe always overwrites.
  for (const int32_t bad : {0, -1, 100, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(bad);
    rounds = bad;
    writes.clear();
    writeFile(dir.file("next"), Bytes(10, 1));
    EXPECT_EQ(wipe(dir.file("next")), 0);
    EXPECT_EQ(writes.size(), 6u);
  }
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(WipeTest, AFailedWriteLeavesTheFileUnderItsNameAndIsReported) {
  const std::string path = dir.file("data.bin");
  writeFile(path, test::randomBytes(2 * kChunk, 3));
  failWrite = [](size_t n) { return n == 4 ? EIO : 0; };  // the second chunk's first write
  EXPECT_EQ(wipe(path), 1);
  EXPECT_EQ(question(), cannotWipe(path, EIO));
  EXPECT_EQ(output(), path + "...\nError overwriting " + path + ": " + errorText(EIO) + "\n");
  EXPECT_TRUE(renames.empty());
  EXPECT_TRUE(removed.empty());
  const Bytes left = readFile(path);
  ASSERT_EQ(left.size(), 2 * kChunk);
  // The first chunk was overwritten, the second not.
  EXPECT_EQ(Bytes(left.begin(), left.begin() + kChunk), randomBlock());
  const Bytes original = test::randomBytes(2 * kChunk, 3);
  EXPECT_TRUE(std::equal(left.begin() + kChunk, left.end(), original.begin() + kChunk));
}

// ---------------------------------------------------------------------------
// Names

struct ScrambleCase {
  std::string name;
  std::string firstTarget;  // "" when the name never changes
  size_t renameCount;
};

class WipeScramble : public WipeTest, public ::testing::WithParamInterface<ScrambleCase> {};

TEST_P(WipeScramble, TheNameRunsThroughTheLettersKeepingItsDots) {
  const ScrambleCase c = GetParam();
  const std::string path = dir.file(c.name);
  writeFile(path, Bytes(3, 9));
  writeFile(dir.file("keep.me"), Bytes(4, 4));

  EXPECT_EQ(wipe(path), 0);
  ASSERT_EQ(renames.size(), c.renameCount);
  for (size_t i = 0; i < renames.size(); ++i) {
    const char letter = static_cast<char>('Z' - (renames.size() - 1 - i));
    std::string expected = c.name;
    for (char& ch : expected) {
      if (ch != '.') ch = letter;
    }
    EXPECT_EQ(renames[i], dir.file(expected));
  }
  if (!c.firstTarget.empty()) {
    EXPECT_EQ(renames.front(), dir.file(c.firstTarget));
  }
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0], renames.empty() ? path : renames.back());
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.me"});
  EXPECT_EQ(readFile(dir.file("keep.me")), Bytes(4, 4));
}

INSTANTIATE_TEST_SUITE_P(Wipe, WipeScramble,
                         ::testing::Values(ScrambleCase{"a.b.txt", "A.A.AAA", 26},
                                           // already the first candidate: that rename is left out
                                           ScrambleCase{"A.A", "B.B", 25},
                                           // nothing but dots: nothing to replace
                                           ScrambleCase{"...", "", 0}));

TEST_F(WipeTest, AnExistingFileWithAScrambledNameIsNeverReplaced) {
  const std::string path = dir.file("a.txt");
  writeFile(path, Bytes(100, 1));
  writeFile(dir.file("B.BBB"), Bytes{'k', 'e', 'e', 'p'});

  EXPECT_EQ(wipe(path), 0);
  EXPECT_EQ(output(), path + "...deleted.\n");
  // The renaming stops at the name in use; the file goes under the last
  // name it got.
  EXPECT_EQ(renames, (std::vector<std::string>{dir.file("A.AAA"), dir.file("B.BBB")}));
  EXPECT_EQ(removed, std::vector<std::string>{dir.file("A.AAA")});
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"B.BBB"});
  EXPECT_EQ(readFile(dir.file("B.BBB")), (Bytes{'k', 'e', 'e', 'p'}));
}

struct DeleteFailureCase {
  bool renameBackFails;
};

class WipeDeleteFailure : public WipeTest, public ::testing::WithParamInterface<DeleteFailureCase> {};

TEST_P(WipeDeleteFailure, TheFileGetsItsNameBackOrTheScrambledNameIsReported) {
  const std::string path = dir.file("a.txt");
  writeFile(path, Bytes(10, 1));
  removeError = EBUSY;
  if (GetParam().renameBackFails) {
    renameError = [&](const std::string&, const std::string& to) { return to == path ? EIO : 0; };
  }
  EXPECT_EQ(wipe(path), 1);
  EXPECT_EQ(question(), notRemoved(path, EBUSY));
  std::string expected = path + "...\nError deleting " + path + ": " + errorText(EBUSY) + "\n";
  const std::string scrambled = dir.file("Z.ZZZ");
  if (GetParam().renameBackFails) {
    expected += "\nError renaming file back to original name. File is left as " + scrambled + "\n";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"Z.ZZZ"});
  } else {
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.txt"});
  }
  EXPECT_EQ(output(), expected);
  EXPECT_EQ(renames.back(), path);  // the way back
  // The contents were overwritten all the same.
  const Bytes random = randomBlock();
  ASSERT_EQ(random.size(), 10u);
  EXPECT_EQ(readFile(GetParam().renameBackFails ? scrambled : path), random);
}

INSTANTIATE_TEST_SUITE_P(Wipe, WipeDeleteFailure,
                         ::testing::Values(DeleteFailureCase{false}, DeleteFailureCase{true}));

// A file saved under the name while the wipe works (an editor, a sync tool
// renaming its copy over it) is another file: it is neither renamed further
// nor deleted, and the file wiped is reported as replaced.
TEST_F(WipeTest, AFileSavedUnderTheNameDuringTheWipeIsLeftAlone) {
  struct Case {
    const char* what;
    const char* name;  // the file wiped
    // 0: the new file is saved over the name just after the overwrite;
    // otherwise over the name this rename (from 1) renames, just before it
    // happens, which then fails with `renameFails` or moves the new file.
    size_t renameNumber;
    int renameFails;
    const char* left;  // where the new file is in the end
    size_t renamesMade;
  };
  const std::vector<Case> cases = {
      {"after the overwrite", "a.txt", 0, 0, "a.txt", 0},
      {"after the overwrite of a name without letters", "...", 0, 0, "...", 0},
      // The look found the file wiped, the rename moved the new one: it
      // goes back.
      {"between the look and the rename", "a.txt", 1, 0, "a.txt", 2},
      {"between the look and a later rename", "a.txt", 4, 0, "C.CCC", 5},
      // The renaming stops at a name in use; the deletion finds the new file.
      {"before the deletion", "a.txt", 4, EEXIST, "C.CCC", 4},
  };
  const Bytes saved{'n', 'e', 'w'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file(c.name);
    writeFile(path, test::randomBytes(10, 5));
    writes.clear();
    renames.clear();
    failWrite = [&](size_t n) {
      if (c.renameNumber == 0 && n == 3) saveOver(path, saved);
      return 0;
    };
    renameError = [&](const std::string& from, const std::string&) {
      if (renames.size() != c.renameNumber) return 0;
      saveOver(from, saved);
      return c.renameFails;
    };
    const size_t before = output().size();

    EXPECT_EQ(wipe(path), 1);
    EXPECT_EQ(question(), replaced(path));
    const std::string left = dir.file(c.left);
    const std::string where =
        left == path ? std::string("the new file under that name") : "the new file, now named " + left + ",";
    EXPECT_EQ(output().substr(before), path + "...\nNot deleting " + path +
                                           ": the file was replaced while it was wiped; " + where +
                                           " was left as it is\n");
    EXPECT_EQ(writes.size(), 3u);
    EXPECT_EQ(renames.size(), c.renamesMade);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{c.left});
    EXPECT_EQ(readFile(left), saved);
    for (const std::string& name : dir.entries()) ::unlink(dir.file(name).c_str());
  }
}

// ---------------------------------------------------------------------------
// Which entries are wiped

TEST_F(WipeTest, AWildcardWipesEveryMatchingFileAndNothingElse) {
  for (const char* name : {"a.txt", "b.txt", ".h.txt", "c.dat", "1.dat"})
    writeFile(dir.file(name), Bytes(3, 3));
  ASSERT_EQ(::mkdir(dir.file("x.txt").c_str(), 0755), 0);
  writeFile(dir.file("x.txt/inner.txt"), Bytes(2, 2));

  EXPECT_EQ(wipe(dir.file("*.txt")), 0);
  EXPECT_EQ(output(), dir.file("a.txt") + "...deleted.\n" + dir.file("b.txt") + "...deleted.\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{".h.txt", "1.dat", "c.dat", "x.txt"}));
  EXPECT_EQ(readFile(dir.file("x.txt/inner.txt")), Bytes(2, 2));

  // Only '*' and '?' are wildcards; '[' is an ordinary character of a name.
  writeFile(dir.file("[1].dat"), Bytes(3, 3));
  EXPECT_EQ(wipe(dir.file("[1]*")), 0);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{".h.txt", "1.dat", "c.dat", "x.txt"}));
}

TEST_F(WipeTest, DirectoriesAndPathsMatchingNothingProduceNoOutput) {
  ASSERT_EQ(::mkdir(dir.file("sub1").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("sub2").c_str(), 0755), 0);
  writeFile(dir.file("sub1/inside"), Bytes(1, 1));
  ASSERT_EQ(::symlink(dir.file("sub2").c_str(), dir.file("sublink").c_str()), 0);
  for (const std::string& path : {dir.file("sub1"), dir.file("sub*"), dir.file("sublink"), dir.file("none*"),
                                  dir.file("missing.txt"), dir.path() + "/", dir.file("sub1/.")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(wipe(path), 0);
  }
  EXPECT_EQ(output(), "");
  EXPECT_TRUE(renames.empty());
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"sub1", "sub2", "sublink"}));
  EXPECT_TRUE(fileExists(dir.file("sub1/inside")));
}

TEST_F(WipeTest, LinksAndSpecialFilesAreNeverOpened) {
  writeFile(dir.file("target"), Bytes(5, 5));
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  for (const std::string& path : {dir.file("link"), dir.file("fifo")}) {
    SCOPED_TRACE(path);
    const size_t before = output().size();
    EXPECT_EQ(wipe(path), 1);
    EXPECT_EQ(output().substr(before),
              path + "...\nError opening " + path + " for delete: " + errorText(EOPNOTSUPP) + "\n");
  }
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo", "link", "target"}));
  EXPECT_EQ(readFile(dir.file("target")), Bytes(5, 5));
}

TEST_F(WipeTest, TheFirstFileNotWipedIsNamedInTheQuestion) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(dir.file(name), Bytes(3, 3));
  beforeRemove = [&](const std::string&) { removeError = removed.size() >= 2 ? EBUSY : 0; };
  EXPECT_EQ(wipe(dir.file("*.txt")), 1);
  EXPECT_EQ(question(), notRemoved(dir.file("b.txt"), EBUSY));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"b.txt", "c.txt"}));
}

// As in the shell, '*' and '?' never match a leading dot; a pattern that
// starts with a dot itself does.
TEST_F(WipeTest, WildcardsDoNotMatchALeadingDot) {
  struct Case {
    const char* pattern;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"*", {"..c", ".a", ".b.txt"}},
      {"?a", {"..c", ".a", ".b.txt", "c.txt"}},
      {"*.txt", {"..c", ".a", ".b.txt", "xa"}},
      {"*c", {"..c", ".a", ".b.txt", "c.txt", "xa"}},
      {".*", {"c.txt", "xa"}},
      {".?", {"..c", ".b.txt", "c.txt", "xa"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    for (const char* name : {".a", ".b.txt", "..c", "c.txt", "xa"}) writeFile(dir.file(name), Bytes(2, 2));
    EXPECT_EQ(wipe(dir.file(c.pattern)), 0);
    EXPECT_EQ(dir.entries(), c.left);
    for (const std::string& name : dir.entries()) ::unlink(dir.file(name).c_str());
  }
}

// A file with other names shares its data with them: it is refused and
// left as it is, and so are the other names; the rest of a pattern's
// matches are still wiped.
TEST_F(WipeTest, AFileWithOtherHardLinksIsRefusedUntouched) {
  struct Case {
    const char* what;
    const char* path;
    std::vector<std::string> left;
  };
  const std::vector<Case> cases = {
      {"by its name", "a.txt", {"a.txt", "c.txt", "link.dat"}},
      {"through a pattern", "*.txt", {"a.txt", "link.dat"}},
      {"by its other name", "link.dat", {"a.txt", "c.txt", "link.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a = dir.file("a.txt");
    writeFile(a, Bytes(10, 'a'));
    writeFile(dir.file("c.txt"), Bytes(10, 'c'));
    ASSERT_EQ(::link(a.c_str(), dir.file("link.dat").c_str()), 0);
    const size_t before = output().size();
    writes.clear();
    renames.clear();

    EXPECT_EQ(wipe(dir.file(c.path)), 1);
    const std::string refused = std::string(c.path) == "link.dat" ? dir.file("link.dat") : a;
    EXPECT_EQ(question(), cannotWipe(refused));
    const std::string line = refused + "...\nNot wiping " + refused +
                             ": it has other names (hard links) that share its data; nothing was changed\n";
    EXPECT_EQ(output().substr(before, line.size()), line);
    EXPECT_EQ(dir.entries(), c.left);
    EXPECT_EQ(readFile(a), Bytes(10, 'a'));
    EXPECT_EQ(readFile(dir.file("link.dat")), Bytes(10, 'a'));
    EXPECT_EQ(writes.size(), std::string(c.path) == "*.txt" ? 3u : 0u);  // c.txt only
    for (const std::string& name : dir.entries()) ::unlink(dir.file(name).c_str());
  }
}

// The task's Cancel is looked at before every chunk: a wipe stops between
// two chunks, says so, keeps the file under its name, and leaves the rest of
// a pattern's matches alone.
TEST_F(WipeTest, CancelStopsTheWipeBetweenChunks) {
  const std::string a = dir.file("a.bin"), b = dir.file("b.bin");
  const std::string unchanged = "cancelled; the file was not changed.\n";
  struct Case {
    const char* what;
    size_t cancelAtWrite;  // 0: cancelled before the wipe began
    size_t writesMade;
    std::string output;
    std::string stoppedAt;  // the file named in the question
    bool partly;            // the question says the file is partly overwritten
  };
  const std::vector<Case> cases = {
      {"before the first chunk", 0, 0, a + "..." + unchanged, a, false},
      {"during the second chunk", 4, 6, a + "...cancelled; the file is kept, partly overwritten.\n", a, true},
      // The last chunk ends the file, which is deleted; the next one stops.
      {"during the last chunk", 7, 9, a + "...deleted.\n" + b + "..." + unchanged, b, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes content = test::randomBytes(3 * kChunk, 4);
    writeFile(a, content);
    writeFile(b, content);
    writes.clear();
    task.cancel = c.cancelAtWrite == 0 ? 1 : 0;
    failWrite = [&](size_t n) {
      if (n == c.cancelAtWrite) {
        std::lock_guard<std::mutex> guard(task.run.EngineLock);
        task.cancel = 1;
      }
      return 0;
    };
    const size_t before = output().size();
    EXPECT_EQ(wipe(dir.file("*.bin")), 1);
    EXPECT_EQ(writes.size(), c.writesMade);
    EXPECT_EQ(output().substr(before), c.output);
    EXPECT_EQ(question(), test::fileBox("The wipe was cancelled: ", c.stoppedAt,
                                        c.partly ? "The file is kept, partly overwritten." : "", true));
    EXPECT_EQ(readFile(b), content);
    EXPECT_EQ(fileExists(a), c.stoppedAt == a);
    if (c.cancelAtWrite == 0) {
      EXPECT_EQ(readFile(a), content);
    }
    for (const std::string& name : dir.entries()) ::unlink(dir.file(name).c_str());
    task.cancel = 0;
  }
}

// An unwritable file: the immutable attribute (which holds for root too) or,
// for other users, missing write permission.
class UnwritableFile {
 public:
  explicit UnwritableFile(const std::string& path) : path_(path) {
    if (::geteuid() != 0) {
      made_ = ::chmod(path.c_str(), 0444) == 0;
      error_ = EACCES;
      return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      made_ = immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
    error_ = EPERM;
  }
  ~UnwritableFile() {
    if (!immutable_) return;
    const int fd = ::open(path_.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }
  bool made() const { return made_; }
  int error() const { return error_; }

 private:
  std::string path_;
  bool made_ = false;
  bool immutable_ = false;
  int error_ = 0;
};

TEST_F(WipeTest, AFileThatCannotBeOpenedForWritingStaysUntouched) {
  const std::string path = dir.file("locked.txt");
  writeFile(path, Bytes(20, 6));
  UnwritableFile locked(path);
  if (!locked.made()) GTEST_SKIP() << "this file system or user cannot make a file unwritable";
  EXPECT_EQ(wipe(path), 1);
  EXPECT_EQ(question(), cannotWipe(path, locked.error()));
  EXPECT_EQ(output(),
            path + "...\nError opening " + path + " for delete: " + errorText(locked.error()) + "\n");
  EXPECT_TRUE(writes.empty());
  EXPECT_TRUE(renames.empty());
  EXPECT_EQ(readFile(path), Bytes(20, 6));
}

TEST_F(WipeTest, ASingleFileIsWipedByItsExactName) {
  writeFile(dir.file("a*b"), Bytes(3, 1));
  writeFile(dir.file("aXb"), Bytes(3, 2));
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);

  EXPECT_EQ(wipeSingleFile(dir.file("a*b"), task), WipeResult::Wiped);
  EXPECT_EQ(output(), dir.file("a*b") + "...deleted.\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"aXb", "sub"}));

  EXPECT_EQ(wipeSingleFile(dir.file("sub"), task), WipeResult::Failed);
  EXPECT_EQ(wipeSingleFile(dir.file("missing"), task), WipeResult::Failed);
  EXPECT_EQ(output(), dir.file("a*b") + "...deleted.\n");

  // Overwritten, but the name stays.
  removeError = EBUSY;
  EXPECT_EQ(wipeSingleFile(dir.file("aXb"), task), WipeResult::NotRemoved);
  EXPECT_TRUE(fileExists(dir.file("aXb")));
}

// ---------------------------------------------------------------------------
// Compressed, encrypted and sparse files

// Crafted answers to the extent questions.
class FakeExtentQuery : public ExtentQuery {
 public:
  int inodeFlags(int, uint32_t& value) override {
    if (onFlags) onFlags();
    value = flags;
    return 0;
  }
  int mapExtents(int, uint64_t start, std::vector<FileExtent>& batch) override {
    if (onMap) onMap();
    starts.push_back(start);
    if (error != 0) return error;
    const size_t i = starts.size() - 1;
    batch = i < batches.size() ? batches[i] : std::vector<FileExtent>{};
    return 0;
  }

  uint32_t flags = 0;
  std::vector<std::vector<FileExtent>> batches;  // the answer to each request in turn
  int error = 0;
  std::vector<uint64_t> starts;
  std::function<void()> onFlags;
  std::function<void()> onMap;
};

// A regular file standing in for the block device.
class FileVolume : public Volume {
 public:
  explicit FileVolume(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY)) {}
  ~FileVolume() override { ::close(fd_); }
  int writeAt(uint64_t offset, const void* data, size_t length) override {
    return DescriptorVolume(fd_).writeAt(offset, data, length);
  }

 private:
  int fd_;
};

constexpr size_t kVolumeSize = 256 * 1024;
constexpr uint8_t kVolumeFill = 0x5A;

class WipeExtentTest : public WipeTest {
 protected:
  void SetUp() override {
    WipeTest::SetUp();
    volumePath = volumeDir.file("volume");
    writeFile(volumePath, Bytes(kVolumeSize, kVolumeFill));
    query = std::make_shared<FakeExtentQuery>();
    query->flags = FS_COMPR_FL;
    WipeEnvironment& env = *environment;
    env.extents = query;
    env.openVolume = [this](dev_t device, int& error) -> std::unique_ptr<Volume> {
      devices.push_back(device);
      error = volumeError;
      if (error != 0) return nullptr;
      return std::make_unique<FileVolume>(volumePath);
    };
  }

  TempDir volumeDir;
  std::string volumePath;
  std::shared_ptr<FakeExtentQuery> query;
  std::vector<dev_t> devices;
  int volumeError = 0;
};

TEST_F(WipeExtentTest, ACompressedFileIsOverwrittenOnTheVolumeAtItsExtents) {
  const std::string path = dir.file("packed.bin");
  const Bytes original = test::randomBytes(3 * 4096 + 100, 11);
  writeFile(path, original);
  // Two requests: the second continues where the first batch ended. The
  // second extent spans more than one chunk.
  query->batches = {
      {FileExtent{0, 8192, 8192, 0}},
      {FileExtent{8192, 131072, kChunk + 4096, FIEMAP_EXTENT_LAST | FIEMAP_EXTENT_DATA_ENCRYPTED}}};
  Bytes fileAtDelete;
  beforeRemove = [&](const std::string& p) { fileAtDelete = readFile(p); };

  EXPECT_EQ(wipe(path), 0);
  EXPECT_EQ(output(), path + "...deleted.\n");
  EXPECT_EQ(query->starts, (std::vector<uint64_t>{0, 8192}));
  struct stat st;
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  EXPECT_EQ(devices, std::vector<dev_t>{st.st_dev});
  EXPECT_EQ(percentOf(task), 0);

  const Bytes random = randomBlock();
  ASSERT_EQ(random.size(), kChunk);
  Bytes expected(kVolumeSize, kVolumeFill);
  std::copy(random.begin(), random.begin() + 8192, expected.begin() + 8192);
  std::copy(random.begin(), random.end(), expected.begin() + 131072);
  std::copy(random.begin(), random.begin() + 4096, expected.begin() + 131072 + kChunk);
  EXPECT_EQ(readFile(volumePath), expected);
  EXPECT_EQ(fileAtDelete, original);  // the file system's view is not written through
  EXPECT_TRUE(dir.entries().empty());
}

class WipeRefusedExtent : public WipeExtentTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(WipeRefusedExtent, AnExtentNotOwnedOrNotInPlaceStopsTheWholeFile) {
  const std::string path = dir.file("shared.bin");
  writeFile(path, Bytes(8192, 3));
  query->flags = FS_ENCRYPT_FL;
  query->batches = {
      {FileExtent{0, 0, 4096, 0}, FileExtent{4096, 65536, 4096, FIEMAP_EXTENT_LAST | GetParam()}}};

  EXPECT_EQ(wipe(path), 1);
  EXPECT_EQ(question(), cannotWipe(path, EOPNOTSUPP));
  EXPECT_EQ(output(), path + "...\nError overwriting " + path + ": " + errorText(EOPNOTSUPP) + "\n");
  EXPECT_TRUE(writes.empty());
  EXPECT_TRUE(devices.empty());
  EXPECT_EQ(readFile(volumePath), Bytes(kVolumeSize, kVolumeFill));
  EXPECT_EQ(readFile(path), Bytes(8192, 3));
}

INSTANTIATE_TEST_SUITE_P(Wipe, WipeRefusedExtent,
                         ::testing::Values(FIEMAP_EXTENT_SHARED, FIEMAP_EXTENT_UNKNOWN,
                                           FIEMAP_EXTENT_DELALLOC, FIEMAP_EXTENT_DATA_INLINE,
                                           FIEMAP_EXTENT_DATA_TAIL, FIEMAP_EXTENT_UNWRITTEN,
                                           FIEMAP_EXTENT_NOT_ALIGNED, FIEMAP_EXTENT_ENCODED));

struct ScanCase {
  const char* name;
  int queryError;
  bool mapped;      // the map lists an extent
  int volumeError;  // opening the volume fails with it
  // The expected line after "<path>...", with %s for the path; "deleted.\n"
  // means the file was wiped through the file system.
  const char* line;
};

class WipeExtentScan : public WipeExtentTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(WipeExtentScan, AFileWithoutAUsableMapIsWipedThroughTheFileOrLeft) {
  const ScanCase c = GetParam();
  const std::string path = dir.file("packed.bin");
  writeFile(path, Bytes(100, 8));
  query->error = c.queryError;
  if (c.mapped) query->batches = {{FileExtent{0, 4096, 4096, FIEMAP_EXTENT_LAST}}};
  volumeError = c.volumeError;

  std::string line = c.line;
  if (const auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, path);
  const bool wiped = line == "deleted.\n";
  EXPECT_EQ(wipe(path), wiped ? 0 : 1);
  EXPECT_EQ(output(), path + "..." + line);
  EXPECT_EQ(readFile(volumePath), Bytes(kVolumeSize, kVolumeFill));
  if (wiped) {
    // The ordinary wipe: three writes over the file's 100 bytes.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].offset, 0u);
    EXPECT_EQ(writes[2].data.size(), 100u);
    EXPECT_TRUE(dir.entries().empty());
  } else {
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(question(), cannotWipe(path, c.volumeError != 0 ? c.volumeError : c.queryError));
    EXPECT_EQ(readFile(path), Bytes(100, 8));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wipe, WipeExtentScan,
    ::testing::Values(ScanCase{"Unsupported", EOPNOTSUPP, false, 0, "deleted.\n"},
                      ScanCase{"NotUnderstood", EINVAL, false, 0, "deleted.\n"},
                      ScanCase{"NoExtent", 0, false, 0, "deleted.\n"},
                      ScanCase{"ScanFails", EIO, false, 0, "Scanning file: Input/output error\n"},
                      ScanCase{"NoVolume", 0, true, ENODEV, "\nError overwriting %s: No such device\n"},
                      ScanCase{"VolumeRefused", 0, true, EBUSY,
                               "\nError overwriting %s: Device or resource busy\n"}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

TEST_F(WipeExtentTest, AFileThatCannotBeOpenedForTheScanIsReported) {
  const std::string path = dir.file("packed.bin");
  writeFile(path, Bytes(100, 8));
  query->batches = {{FileExtent{0, 4096, 4096, FIEMAP_EXTENT_LAST}}};
  query->onFlags = [&] { ::unlink(path.c_str()); };  // gone between the look and the scan
  EXPECT_EQ(wipe(path), 1);
  EXPECT_EQ(output(),
            path + "...\nError opening " + path + " for compressed file scan: " + errorText(ENOENT) + "\n");
  EXPECT_TRUE(writes.empty());
}

// A file saved under the name between the extent scan and the opening for
// writing is neither written at the scanned file's extents nor deleted.
TEST_F(WipeExtentTest, AFileSavedUnderTheNameAfterTheScanIsNotWritten) {
  const std::string path = dir.file("sparse.bin");
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 1 << 20), 0);
    ASSERT_EQ(::pwrite(fd, "data", 4, 0), 4);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
  }
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  if (static_cast<uint64_t>(st.st_blocks) * 512 >= static_cast<uint64_t>(st.st_size))
    GTEST_SKIP() << "the temporary file system keeps no holes";
  query->flags = 0;  // through the file, at the extents' offsets
  query->batches = {{FileExtent{0, 4096, 4096, FIEMAP_EXTENT_LAST}}};
  query->onMap = [&] { saveOver(path, Bytes{'n', 'e', 'w'}); };

  EXPECT_EQ(wipe(path), 1);
  EXPECT_EQ(question(), replaced(path));
  EXPECT_EQ(output(), path + "...\nNot deleting " + path +
                          ": the file was replaced while it was wiped; the new file under that name was left "
                          "as it is\n");
  EXPECT_TRUE(writes.empty());
  EXPECT_TRUE(renames.empty());
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(readFile(path), (Bytes{'n', 'e', 'w'}));
}

TEST_F(WipeTest, ASparseFileIsOverwrittenOnlyWhereItHasDataAndKeepsItsHoles) {
  const std::string path = dir.file("sparse.bin");
  constexpr off_t kTail = 512 * 1024;
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kTail + 100), 0);
    const Bytes head(4096, 'h');
    const Bytes tail(100, 't');
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), 4096);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), kTail), 100);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
  }
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const auto rangesBefore = dataRanges(path);
  const std::vector<std::pair<off_t, off_t>> expectedRanges{{0, 4096}, {kTail, kTail + 100}};
  if (static_cast<uint64_t>(st.st_blocks) * 512 >= static_cast<uint64_t>(st.st_size) ||
      rangesBefore != expectedRanges || physicalExtents(path).empty())
    GTEST_SKIP() << "the temporary file system keeps no holes or maps no extents";

  Bytes contentAtDelete;
  std::vector<std::pair<off_t, off_t>> rangesAtDelete;
  beforeRemove = [&](const std::string& p) {
    contentAtDelete = readFile(p);
    rangesAtDelete = dataRanges(p);
  };
  EXPECT_EQ(wipe(path), 0);
  EXPECT_EQ(output(), path + "...deleted.\n");

  // Three writes for each data range, the tail's cut at the end of the file.
  ASSERT_EQ(writes.size(), 6u);
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].offset, i < 3 ? 0u : static_cast<uint64_t>(kTail));
    EXPECT_EQ(writes[i].data.size(), i < 3 ? 4096u : 100u);
  }
  EXPECT_EQ(rangesAtDelete, expectedRanges);
  ASSERT_EQ(contentAtDelete.size(), static_cast<size_t>(kTail + 100));
  const Bytes random = randomBlock();
  Bytes expected(kTail + 100, 0);
  std::copy(random.begin(), random.begin() + 4096, expected.begin());
  std::copy(random.begin(), random.begin() + 100, expected.begin() + kTail);
  EXPECT_EQ(contentAtDelete, expected);
  EXPECT_TRUE(dir.entries().empty());
}

// A fresh directory on the memory file system at /dev/shm (tmpfs: it keeps
// holes but maps no extents), removed with everything in it; path() is
// empty when there is no such file system.
class MemoryDir {
 public:
  MemoryDir() {
    struct statfs fs;
    std::string pattern = "/dev/shm/kvtest-XXXXXX";
    if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  ~MemoryDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  MemoryDir(const MemoryDir&) = delete;
  MemoryDir& operator=(const MemoryDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Where the file system maps no extents, a sparse file is overwritten only
// where SEEK_DATA finds data, chunk by chunk, the percent counting the data
// alone: its holes get no blocks, however large it looks.
TEST_F(WipeTest, ASparseFileWithoutAnExtentMapIsOverwrittenOnlyWhereItHoldsData) {
  MemoryDir memory;
  if (memory.path().empty()) GTEST_SKIP() << "no tmpfs at /dev/shm";
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  struct Piece {
    uint64_t offset;
    uint64_t length;
  };
  struct Case {
    const char* what;
    uint64_t size;
    std::vector<Piece> data;
  };
  const std::vector<Case> cases = {
      {"two pieces", kGiB, {{256u << 20, 8192}, {kGiB - 4096, 4096}}},
      {"a piece longer than a chunk", kGiB, {{512u << 20, kChunk + 4096}}},
      {"nothing but a hole", kGiB, {}},
      {"no hole", 2 * kChunk + 5, {{0, 2 * kChunk + 5}}},
  };
  // A wipe of the whole apparent size would write gigabytes: stop it early.
  failWrite = [](size_t n) { return n > 30 ? EFBIG : 0; };
  const std::string path = memory.path() + "/sparse.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<off_t, off_t>> ranges;
    {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0);
      for (const Piece& piece : c.data) {
        const Bytes bytes = test::randomBytes(piece.length, 9);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(piece.offset)),
                  static_cast<ssize_t>(bytes.size()));
        ranges.emplace_back(piece.offset, piece.offset + piece.length);
      }
      ::close(fd);
    }
    if (dataRanges(path) != ranges || !physicalExtents(path).empty())
      GTEST_SKIP() << "/dev/shm keeps data in larger pages or maps extents";
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    blkcnt_t blocksAtDelete = -1;
    beforeRemove = [&](const std::string& p) {
      struct stat now;
      if (::stat(p.c_str(), &now) == 0) blocksAtDelete = now.st_blocks;
    };
    writes.clear();
    setPercent(task, 0);
    const size_t before = output().size();

    EXPECT_EQ(wipe(path), 0);
    EXPECT_EQ(output().substr(before), path + "...deleted.\n");
    EXPECT_FALSE(fileExists(path));
    EXPECT_LE(blocksAtDelete, st.st_blocks);

    uint64_t total = 0;
    for (const Piece& piece : c.data) total += piece.length;
    uint64_t done = 0;
    size_t w = 0;
    for (const Piece& piece : c.data) {
      for (uint64_t at = 0; at < piece.length; at += kChunk) {
        const uint64_t length = std::min<uint64_t>(kChunk, piece.length - at);
        for (const Pattern p : {kZeros, kOnes, kRandom}) {
          ASSERT_LT(w, writes.size());
          SCOPED_TRACE("write " + std::to_string(w));
          EXPECT_EQ(writes[w].offset, piece.offset + at);
          EXPECT_EQ(writes[w].data.size(), length);
          EXPECT_EQ(patternOf(writes[w].data), p);
          EXPECT_EQ(writes[w].percentBefore, static_cast<int32_t>(done * 100 / total));
          ++w;
        }
        done += length;
      }
    }
    EXPECT_EQ(w, writes.size());
    EXPECT_EQ(percentOf(task), total == 0 ? 0 : 100);
  }
}

}  // namespace
}  // namespace kv
