// What the encrypt and decrypt pipelines do with their sources and outputs
// beyond the round trip: files that are not regular, too large or changed
// under the run, outputs that cannot be made, the outputs' permissions, the
// wipe after encryption, and an invalid method.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/job/file_task.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/job/operation_code.h"
#include "engine/ops/file_format.h"
#include "engine/ops/output_choice.h"
#include "engine/ops/wipe_steps.h"
#include "engine/ops/worker.h"
#include "engine/settings/settings.h"
#include "platform/atomic_file.h"
#include "support/expected_messages.h"
#include "support/job_runner.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "support/unnamed_files.h"
#include "support/whole_file_writer.h"

namespace kv {
namespace {

using test::Bytes;
using test::fileExists;
using test::readFile;
using test::writeFile;

const char* const kNotRegular =
    "This is not a regular file (it is a folder, a device or a pipe), so it was not opened: ";
const char* const kOutputNotRegularFile =
    "The output is not a regular file (it is a folder, a device, a pipe or a link to one), so it was not "
    "replaced: ";
const char* const kTooLarge = "The file is too large to encrypt: ";
const char* const kChanged = "The file changed while it was encrypted, so it was kept and not wiped: ";
const char* const kChangedWhileRead =
    "The file changed while it was encrypted; the encrypted file may not hold what the file holds now: ";
const char* const kChangedUnfinished = "The file changed while it was encrypted, so nothing was written: ";
const char* const kNotWiped = "The file was encrypted, but the original could not be wiped: ";
const char* const kNotRemoved =
    "The file was encrypted and the original overwritten, but its name could not be removed: ";
const char* const kReplaced =
    "The file was encrypted, but the original was replaced while it was wiped; the new file was left as it "
    "is: ";
const char* const kWipeCancelled = "The file was encrypted; the wipe of the original was cancelled: ";
const char* const kInvalidMethod =
    "The encryption method is not one of the methods 1 to 20, so nothing was written: ";

// The box about the run's only file: told with its reason, nothing asked.
std::string told(const std::string& what, const std::string& path, const std::string& reason = {}) {
  return test::fileBox(what, path, reason, false);
}

std::string reasonOf(int error) { return std::strerror(error) + std::string("."); }

mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A scripted host that also runs a hook while the save dialog is open, as a
// person who changes the file meanwhile would.
class HookHost : public test::ScriptedHost {
 public:
  std::function<void()> duringSaveDialog;
  std::optional<std::string> saveFileDialog(const FileDialogRequest& request) override {
    if (duringSaveDialog) duringSaveDialog();
    return ScriptedHost::saveFileDialog(request);
  }
};

// One run with records the test may change before it starts.
std::vector<FileStatus> statuses(const RunReport& report) {
  std::vector<FileStatus> all;
  for (const FileResult& result : report.results) all.push_back(result.status);
  return all;
}

struct JobRun {
  explicit JobRun(int operation, uint8_t method = 2) : op(operation), job(method) {
    const std::string passphrase = "correct horse";
    keys.passphrase.assign(reinterpret_cast<const uint8_t*>(passphrase.data()),
                           static_cast<uint32_t>(passphrase.size()));
  }
  void go(test::ScriptedHost& host, const std::vector<std::string>& files,
          const std::string& outputName = "") {
    job.outputDir = files.empty() ? std::string() : directoryPart(files[0]);
    job.outputName = outputName;
    runJob(host, files, op, 0x99, job, keys, &report);
  }
  int op;
  JobSettings job;
  KeyMaterial keys;
  RunReport report;
};

class SourceAndOutput : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeEncryptionPageSettings(2, 0));
    ASSERT_TRUE(writeGeneralPageSettings(200, 1, 0, 0, 1));
  }

  std::string make(const std::string& name, const Bytes& content, mode_t mode = 0644) {
    const std::string path = dir.file(name);
    writeFile(path, content);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  // Encrypts `source` to `output` with the passphrase, no wipe.
  void encrypt(const std::string& source, const std::string& outputName) {
    test::ScriptedHost quiet;
    JobRun run(EncryptWithPassword);
    run.job.wipeOverride = 0;
    run.go(quiet, {source}, outputName);
    ASSERT_EQ(statuses(run.report), std::vector<FileStatus>{FileStatus::Done});
    ASSERT_TRUE(quiet.messages().empty());
  }

  test::TempDir dir;
  test::ScopedConfigHome config;
  // The wipe's environment for the runs a test hands it to.
  std::shared_ptr<WipeEnvironment> wipe = std::make_shared<WipeEnvironment>(defaultWipeEnvironment());
};

// Folders, FIFOs and devices are refused at once with the per-file
// question; nothing waits on them and nothing is written.
TEST_F(SourceAndOutput, SourcesThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  const std::vector<std::string> paths = {dir.file("fifo"), dir.file("folder"), "/dev/null"};
  for (const int op : {EncryptWithPassword, DecryptWithPassword}) {
    for (const std::string& path : paths) {
      SCOPED_TRACE(testing::Message() << "op " << op << " " << path);
      test::ScriptedHost host;
      host.defaultAnswer = MessageAnswer::No;
      JobRun run(op);
      run.go(host, {path}, "out.kvp");
      EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{told(kNotRegular, path)});
      EXPECT_EQ(statuses(run.report), std::vector<FileStatus>{FileStatus::Failed});
      EXPECT_TRUE(host.saveRequests().empty());
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo", "folder"}));
    }
  }
}

// Too large for the format's 32-bit lengths: refused before any name is
// asked (an existing output would otherwise bring up the save dialog) and
// before anything is read or allocated.
TEST_F(SourceAndOutput, SourcesTooLargeToEncryptAreRefusedBeforeTheNameIsAsked) {
  writeFile(dir.file("big.kvp"), Bytes{1});
  for (const uint64_t size : {uint64_t{1} << 32, uint64_t{0xFFFFFFF9}, (uint64_t{1} << 32) + 12345}) {
    SCOPED_TRACE(size);
    const std::string path = dir.file("big.bin");
    {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse: no data blocks
      ::close(fd);
    }
    test::ScriptedHost host;
    JobRun run(EncryptWithPassword);
    run.job.wipeOverride = 1;
    run.go(host, {path}, "big.kvp");
    EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{told(kTooLarge, path)});
    EXPECT_TRUE(host.saveRequests().empty());
    EXPECT_EQ(readFile(dir.file("big.kvp")), Bytes{1});
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), size);
  }
}

// A sparse file of `size` bytes: no data blocks, however large.
void makeSparse(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

// The longest source each kind of file holds: header, body (padded to whole
// blocks by ECB and CBC) and trailer come to at most 2^32 - 1 bytes, the
// longest file a reader takes. The header counted is the one the writer
// writes.
TEST_F(SourceAndOutput, TheLongestEncryptableSourceFillsTheLongestReadableFile) {
  struct Case {
    const char* what;
    uint8_t method;
    int32_t userKey;
    int32_t saveKeyId;
    bool compressed;
    size_t nameLength;
    uint64_t longest;
  };
  const Case cases[] = {
      {"password, CBC (30-byte header)", 2, 0, 0, false, 7, 0xFFFFFFD8},
      {"password, OFB", 3, 0, 0, false, 7, 0xFFFFFFDD},
      {"password, ECB, compressed (34-byte header)", 1, 0, 0, true, 7, 0xFFFFFFD8},
      {"password, CFB, compressed", 4, 0, 0, true, 7, 0xFFFFFFD9},
      {"user key, CBC (14-byte header)", 2, 1, 0, false, 7, 0xFFFFFFE8},
      {"user key, CFB", 4, 1, 0, false, 7, 0xFFFFFFED},
      {"user key with its ID, OFB (30-byte header)", 3, 1, 1, false, 7, 0xFFFFFFDD},
      {"password, CBC, 255-byte name (278-byte header)", 6, 0, 0, false, 255, 0xFFFFFEE0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobSettings job(c.method);
    job.saveKeyId = c.saveKeyId;
    KeyMaterial keys;
    keys.userKey = c.userKey;
    RunContext run;
    run.jobSettings = &job;
    run.keyMaterial = &keys;
    FileTask task(run);
    const std::string source = "/some/folder/" + std::string(c.nameLength, 'n');
    EXPECT_EQ(maxEncryptableLength(c.method, encodedHeaderLength(task, source, c.compressed)), c.longest);
  }

  struct Written {
    uint8_t method;
    uint64_t length;  // of a 13-byte source named big.bin
  };
  for (const Written w : {Written{2, 30 + 16 + 4}, Written{3, 30 + 13 + 4}}) {
    SCOPED_TRACE(int(w.method));
    const std::string source = make("big.bin", Bytes(13, 'b'));
    test::ScriptedHost host;
    JobRun run(EncryptWithPassword, w.method);
    run.job.wipeOverride = 0;
    run.go(host, {source}, "big.kvp");
    ASSERT_TRUE(host.messages().empty());
    EXPECT_EQ(readFile(dir.file("big.kvp")).size(), w.length);
    for (const char* name : {"big.bin", "big.kvp"}) std::filesystem::remove(dir.file(name));
  }
}

// A source whose encrypted file would be longer than that is too large:
// refused before the name is asked, nothing written, the source not wiped.
TEST_F(SourceAndOutput, SourcesWhoseEncryptedFileWouldBeTooLongAreRefused) {
  writeFile(dir.file("big.kvp"), Bytes{1});  // an output to replace would bring up the save dialog
  struct Case {
    uint8_t method;
    uint64_t size;
  };
  for (const Case c : {Case{2, 0xFFFFFFD9}, Case{2, 0xFFFFFFF0}, Case{2, 0xFFFFFFF8}, Case{3, 0xFFFFFFDE},
                       Case{3, 0xFFFFFFF8}}) {
    SCOPED_TRACE(testing::Message() << "method " << int(c.method) << ", " << std::hex << c.size << " bytes");
    const std::string path = dir.file("big.bin");
    makeSparse(path, c.size);
    test::ScriptedHost host;
    JobRun run(EncryptWithPassword, c.method);
    run.job.wipeOverride = 1;
    run.go(host, {path}, "big.kvp");
    EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{told(kTooLarge, path)});
    EXPECT_EQ(statuses(run.report), std::vector<FileStatus>{FileStatus::Failed});
    EXPECT_TRUE(host.saveRequests().empty());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.bin", "big.kvp"}));
    EXPECT_EQ(readFile(dir.file("big.kvp")), Bytes{1});
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), c.size);
  }
}

// The source is read only once the output name is settled: a change made
// while the save dialog is open is what gets encrypted, and since the file
// is no longer the one that was chosen, it is kept. A change of size,
// content, permissions or identity all count.
TEST_F(SourceAndOutput, ASourceThatChangesUnderTheRunIsKeptAndNotWiped) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> change;  // empty: none
    bool readsTheOpenedFile = false;                      // a file put in its place is not read
  };
  const std::vector<Case> cases = {
      {"unchanged", nullptr},
      {"grows by a byte",
       [](const std::string& p) {
         Bytes b = readFile(p);
         b.push_back('+');
         writeFile(p, b);
       }},
      {"same size, new content", [](const std::string& p) { writeFile(p, Bytes(5000, 'N')); }},
      {"permissions changed", [](const std::string& p) { ASSERT_EQ(::chmod(p.c_str(), 0600), 0); }},
      {"replaced under its name",
       [](const std::string& p) {
         writeFile(p + ".new", Bytes(5000, 'R'));
         ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = make("data.bin", Bytes(5000, 'o'));
    writeFile(dir.file("data.kvp"), Bytes{7});  // so the save dialog is asked
    HookHost host;
    host.queueSaveDialog(dir.file("chosen.kvp"));
    Bytes atDialog;
    host.duringSaveDialog = [&] {
      if (c.change) c.change(source);
      atDialog = readFile(source);
    };
    JobRun run(EncryptWithPassword);
    run.job.wipeOverride = 1;
    run.go(host, {source}, "data.kvp");
    ASSERT_TRUE(fileExists(dir.file("chosen.kvp")));
    if (!c.change) {
      EXPECT_TRUE(host.messages().empty());
      EXPECT_FALSE(fileExists(source));
    } else {
      EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{told(kChanged, source)});
      EXPECT_EQ(readFile(source), atDialog);
    }

    // What was encrypted is the file as it was when read, after the dialog.
    std::filesystem::remove(source);
    test::ScriptedHost quiet;
    JobRun back(DecryptWithPassword);
    back.go(quiet, {dir.file("chosen.kvp")});
    EXPECT_TRUE(quiet.messages().empty());
    EXPECT_EQ(readFile(source), c.readsTheOpenedFile ? Bytes(5000, 'o') : atDialog);
    for (const char* name : {"data.bin", "data.kvp", "chosen.kvp"}) std::filesystem::remove(dir.file(name));
  }
}

// A source that changes while it is read is not reported as a clean
// success. One that grows (here as its compression starts) is read to the
// length it had: without a wipe, both files stay and the run says that the
// encrypted file may not match the file. One that shrinks (here during the
// scan for compressibility) cannot be read to that length: the run says it
// changed, and nothing is written.
TEST_F(SourceAndOutput, ASourceThatChangesWhileItIsReadIsReported) {
  const struct {
    const char* what;
    uint8_t compress;
    size_t changedLength;  // from 600000 bytes
    bool outputWritten;
    const char* told;
  } cases[] = {
      {"grows", 1, 600001, true, kChangedWhileRead},
      {"shrinks", 2, 599999, false, kChangedUnfinished},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = make("log.txt", Bytes(600000, 'a'));
    test::ScriptedHost host;
    JobRun run(EncryptWithPassword);
    run.job.wipeOverride = 0;
    run.job.compressOverride = c.compress;
    bool changed = false;
    run.job.onStagePoint = [&](FileTask&) {
      if (changed) return;
      Bytes content = readFile(source);
      content.resize(c.changedLength, '+');
      writeFile(source, content);
      changed = true;
    };
    run.go(host, {source}, "log.kvp");
    EXPECT_TRUE(changed);
    EXPECT_EQ(statuses(run.report), std::vector<FileStatus>{FileStatus::Failed});
    EXPECT_EQ(run.report.results[0].outputWritten, c.outputWritten);
    EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{told(c.told, source)});
    EXPECT_EQ(fileExists(dir.file("log.kvp")), c.outputWritten);
    EXPECT_EQ(readFile(source).size(), c.changedLength);
    EXPECT_EQ(dir.entries(), c.outputWritten ? (std::vector<std::string>{"log.kvp", "log.txt"})
                                             : std::vector<std::string>{"log.txt"});
    for (const char* name : {"log.txt", "log.kvp"}) std::filesystem::remove(dir.file(name));
  }
}

// The wipe after encryption keeps the source, with its own message, when it
// refuses the file or cannot overwrite it; when it overwrote the file but
// could not remove its name, or a new file was saved under the name
// meanwhile (which stays), it says so. The encrypted file stays in every
// case.
TEST_F(SourceAndOutput, AWipeAfterEncryptionThatFailsKeepsBothFiles) {
  struct Case {
    const char* what;
    std::function<void(const std::string& source)> prepare;
    const char* message;
    std::string reason;
    bool contentKept;
  };
  const std::vector<Case> cases = {
      {"another hard link",
       [this](const std::string& s) { ASSERT_EQ(::link(s.c_str(), dir.file("other").c_str()), 0); },
       kNotWiped, "", true},
      {"the first write fails",
       [this](const std::string&) {
         wipe->beforeWrite = [](uint64_t, const uint8_t*, size_t) { return EIO; };
       },
       kNotWiped, reasonOf(EIO), true},
      {"the name cannot be removed",
       [this](const std::string&) {
         wipe->rename = [](const std::string&, const std::string&) { return EACCES; };
         wipe->remove = [](const std::string&) { return EACCES; };
       },
       kNotRemoved, reasonOf(EACCES), false},
      {"a new file saved under its name during the wipe",
       [this](const std::string& s) {
         // Saved as an editor saves, once: written beside it, renamed over it.
         wipe->beforeWrite = [this, s, saved = false](uint64_t, const uint8_t*, size_t) mutable {
           if (!saved) {
             writeFile(dir.file("saved.tmp"), Bytes(7, 'n'));
             saved = ::rename(dir.file("saved.tmp").c_str(), s.c_str()) == 0;
           }
           return 0;
         };
       },
       kReplaced, "", false},
  };
  const WipeEnvironment clean = *wipe;
  const Bytes content = test::randomBytes(100000, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *wipe = clean;
    const std::string source = make("secret.txt", content);
    c.prepare(source);
    test::ScriptedHost host;
    JobRun run(EncryptWithPassword);
    run.job.wipeOverride = 1;
    run.job.wipeEnvironment = wipe;
    run.go(host, {source}, "secret.kvp");
    EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{told(c.message, source, c.reason)});
    EXPECT_EQ(statuses(run.report), std::vector<FileStatus>{FileStatus::Failed});
    ASSERT_TRUE(fileExists(source));
    EXPECT_EQ(readFile(source) == content, c.contentKept);
    if (fileExists(dir.file("other"))) {
      EXPECT_EQ(readFile(dir.file("other")), content);
    }
    *wipe = clean;

    std::filesystem::remove(source);
    std::filesystem::remove(dir.file("other"));
    test::ScriptedHost quiet;
    JobRun back(DecryptWithPassword);
    back.go(quiet, {dir.file("secret.kvp")});
    EXPECT_EQ(readFile(source), content);
    for (const char* name : {"secret.txt", "secret.kvp"}) std::filesystem::remove(dir.file(name));
  }
}

// A decrypted output that cannot be created: the notice naming it, then the
// box naming the encrypted file with the system's reason.
TEST_F(SourceAndOutput, ADecryptedOutputThatCannotBeCreatedIsToldWithItsReason) {
  const std::string source = make("doc.txt", Bytes(40, 'd'));
  encrypt(source, "doc.kvp");
  const std::string encrypted = dir.file("doc.kvp");
  const struct {
    std::string target;
    int error;
  } cases[] = {{dir.file("missing/doc.txt"), ENOENT}, {dir.file("doc.txt/inside.txt"), ENOTDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    test::ScriptedHost host;
    host.queueSaveDialog(c.target);  // asked because doc.txt exists
    JobRun run(DecryptWithPassword);
    run.go(host, {encrypted});
    ASSERT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(host.messages()[0].text, test::namedNotice("Cannot open file.", c.target));
    EXPECT_EQ(host.messages()[0].caption, "Korvessan");
    EXPECT_EQ(host.messages()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(host.messages()[1].text, told("Cannot process the file: ", encrypted, reasonOf(c.error)));
    EXPECT_EQ(host.messages()[1].caption, "Korvessan error");
    EXPECT_EQ(host.messages()[1].buttons, MessageButtons::Ok);
    EXPECT_EQ(statuses(run.report), std::vector<FileStatus>{FileStatus::Failed});
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"doc.kvp", "doc.txt"}));
  }
}

// An output replaces only a regular file. Anything else at its path (a
// FIFO, a folder, a link to a device, to a FIFO or to nothing) is refused
// with the per-file question naming that path and left as it was, whether
// the path was proposed, proposed with overwrite on, or chosen in the save
// dialog, encrypting and decrypting, or made there while the source was
// read (encrypting, as its compression starts); the source is not wiped.
TEST_F(SourceAndOutput, AnOutputReplacesOnlyARegularFile) {
  const auto fifo = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
  struct Kind {
    const char* what;
    std::function<void(const std::string& path)> make;
  };
  const std::vector<Kind> kinds = {
      {"a FIFO", fifo},
      {"a folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
      {"a link to a device", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }},
      {"a link to a FIFO",
       [&](const std::string& p) {
         fifo(p + ".pipe");
         ASSERT_EQ(::symlink((p + ".pipe").c_str(), p.c_str()), 0);
       }},
      {"a link to nothing",
       [](const std::string& p) { ASSERT_EQ(::symlink((p + ".gone").c_str(), p.c_str()), 0); }},
  };
  struct Way {
    const char* what;
    uint8_t overwrite;
    bool chosen;     // in the save dialog, asked because the proposed output exists
    bool whileRead;  // made once the output name was settled
  };
  const Way ways[] = {{"proposed", 0, false, false},
                      {"proposed, overwrite on", 1, false, false},
                      {"chosen", 0, true, false},
                      {"made while the source is read, overwrite on", 1, false, true}};
  const Bytes content(300, 'c');
  for (const int op : {EncryptWithPassword, DecryptWithPassword}) {
    const bool encrypting = op == EncryptWithPassword;
    for (const Kind& kind : kinds) {
      for (const Way& way : ways) {
        if (way.whileRead && !encrypting) continue;  // decryption has no stage point
        SCOPED_TRACE(testing::Message()
                     << (encrypting ? "encrypting, " : "decrypting, ") << way.what << ", " << kind.what);
        for (const std::string& name : dir.entries()) std::filesystem::remove_all(dir.file(name));
        ASSERT_TRUE(writeGeneralPageSettings(200, 1, 0, way.overwrite, 1));
        const std::string plain = make("doc.txt", content);
        if (!encrypting) encrypt(plain, "doc.kvp");
        test::ScriptedHost host;
        host.defaultAnswer = MessageAnswer::No;
        std::string target = encrypting ? dir.file("doc.kvp") : plain;
        if (way.chosen) {
          if (encrypting) writeFile(target, Bytes{1});
          target = dir.file(encrypting ? "other.kvp" : "other.txt");
          host.queueSaveDialog(target);
        } else if (!encrypting) {
          std::filesystem::remove(plain);
        }
        JobRun run(op);
        run.job.wipeOverride = 1;
        std::filesystem::file_type type = std::filesystem::file_type::none;
        std::vector<std::string> entries;
        const auto makeTarget = [&] {
          kind.make(target);
          type = std::filesystem::symlink_status(target).type();
          entries = dir.entries();
        };
        if (way.whileRead) {
          run.job.compressOverride = 1;
          run.job.onStagePoint = [&, made = false](FileTask&) mutable {
            if (!made) makeTarget();
            made = true;
          };
        } else {
          makeTarget();
        }
        run.go(host, {encrypting ? plain : dir.file("doc.kvp")}, encrypting ? "doc.kvp" : "");
        EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{told(kOutputNotRegularFile, target)});
        EXPECT_EQ(statuses(run.report), std::vector<FileStatus>{FileStatus::Failed});
        EXPECT_EQ(std::filesystem::symlink_status(target).type(), type);
        EXPECT_EQ(dir.entries(), entries);
        if (encrypting) {
          EXPECT_EQ(readFile(plain), content);
        }
      }
    }
  }
}

// Outputs carry their source's permission bits (never a set-ID or sticky
// bit), whatever the umask, both ways, also when they replace a file.
TEST_F(SourceAndOutput, OutputsTakeThePermissionBitsOfTheirSource) {
  ASSERT_TRUE(writeGeneralPageSettings(200, 1, 0, /*overwrite=*/1, 1));
  const mode_t oldMask = ::umask(022);
  struct Case {
    mode_t source;
    mode_t output;
  };
  for (const Case c : {Case{0600, 0600}, Case{0640, 0640}, Case{0400, 0400}, Case{0666, 0666},
                       Case{0755, 0755}, Case{04755, 0755}, Case{01644, 0644}}) {
    SCOPED_TRACE(testing::Message() << std::oct << c.source);
    const std::string source = make("plain.txt", Bytes(30, 'p'), c.source);
    writeFile(dir.file("plain.kvp"), Bytes{1});
    ASSERT_EQ(::chmod(dir.file("plain.kvp").c_str(), 0666), 0);  // replaced
    encrypt(source, "plain.kvp");
    EXPECT_EQ(modeOf(dir.file("plain.kvp")), c.output);

    std::filesystem::remove(source);
    test::ScriptedHost host;
    JobRun run(DecryptWithPassword);
    run.go(host, {dir.file("plain.kvp")});
    EXPECT_EQ(modeOf(source), c.output);
    EXPECT_EQ(readFile(source), Bytes(30, 'p'));
    for (const char* name : {"plain.txt", "plain.kvp"}) std::filesystem::remove(dir.file(name));
  }
  ::umask(oldMask);
}

// Where the file system holds no unnamed files, the plaintext is written to
// a hidden file beside the output: only its owner may open that file while
// it is there, whatever the encrypted file's permission bits, which the
// output takes only as it takes its name.
TEST_F(SourceAndOutput, ANamedTemporaryPlaintextIsPrivateUntilItTakesItsName) {
  const mode_t oldMask = ::umask(022);
  for (const mode_t mode : {mode_t{0644}, mode_t{0666}, mode_t{0640}, mode_t{0400}}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    const std::string source = make("plain.txt", Bytes(5000, 'p'), mode);
    encrypt(source, "plain.kvp");
    // plain.txt is still there: the save dialog comes once the plaintext is
    // complete, while its temporary file is there.
    const std::string seen = test::runWithoutUnnamedFiles([&] {
      HookHost host;
      host.queueSaveDialog(dir.file("copy.txt"));
      std::string modes;
      host.duringSaveDialog = [&] {
        for (const std::string& name : dir.entries()) {
          struct stat st;
          if (name.rfind(".kvtmp-", 0) != 0 || ::stat(dir.file(name).c_str(), &st) != 0) continue;
          char text[16];
          std::snprintf(text, sizeof text, "%o ", static_cast<unsigned>(st.st_mode & 07777));
          modes += text;
        }
      };
      JobRun run(DecryptWithPassword);
      run.go(host, {dir.file("plain.kvp")});
      return modes.empty() ? std::string("no named temporary file") : modes;
    });
    EXPECT_EQ(seen, "600 ");
    EXPECT_EQ(readFile(dir.file("copy.txt")), Bytes(5000, 'p'));
    EXPECT_EQ(modeOf(dir.file("copy.txt")), mode);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"copy.txt", "plain.kvp", "plain.txt"}));
    for (const std::string& name : dir.entries()) std::filesystem::remove(dir.file(name));
  }
  ::umask(oldMask);
}

// A method number that names no method, or not the transforms the job
// runs, would label the file with the wrong cipher: nothing is written and
// the source is not wiped.
TEST_F(SourceAndOutput, AJobWhoseMethodIsInvalidWritesAndWipesNothing) {
  const Bytes content = Bytes(64, 'm');
  for (const uint8_t method : {0, 21, 255, 3}) {
    SCOPED_TRACE(int(method));
    const std::string source = make("m.txt", content);
    test::ScriptedHost host;
    JobRun run(EncryptWithPassword, /*method=*/2);  // the transforms of method 2
    run.job.method = method;
    run.job.wipeOverride = 1;
    run.go(host, {source}, "m.kvp");
    EXPECT_EQ(test::messageTexts(host), std::vector<std::string>{told(kInvalidMethod, source)});
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.txt"});
    EXPECT_EQ(readFile(source), content);
  }
}

TEST_F(SourceAndOutput, TheWriterRefusesAMethodOutsideOneToTwenty) {
  for (const uint8_t method : {0, 21}) {
    SCOPED_TRACE(int(method));
    JobSettings job(2);
    job.method = method;
    KeyMaterial keys;
    RunContext run;
    run.jobSettings = &job;
    run.keyMaterial = &keys;
    FileTask task(run);
    FileHeader header;
    EXPECT_EQ(test::WriteEncryptedFile(dir.file("w.kvp"), dir.file("w.txt"), task, header, true, 0600), 1);
    EXPECT_TRUE(dir.entries().empty());
  }
}

// Cancel (the window's button, or Ctrl-C on the command line) stops a wipe
// between two chunks, alone or after an encryption: the file stays, partly
// overwritten, and the run reports the file as cancelled.
TEST_F(SourceAndOutput, CancelStopsAWipeBetweenChunks) {
  constexpr size_t kSize = 16 * kWipeChunkSize;
  for (const int op : {Wipe, EncryptWithPassword}) {
    SCOPED_TRACE(op);
    const std::string source = make("long.bin", test::randomBytes(kSize, 5));
    test::ScriptedHost host;
    size_t writes = 0;
    wipe->beforeWrite = [&](uint64_t, const uint8_t*, size_t) {
      if (++writes == 4) host.pressCancel();
      // Slow writes after the press give the window's poll time to pass it on.
      if (writes >= 4) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return 0;
    };
    JobRun run(op);
    run.job.wipeOverride = 1;
    run.job.wipeEnvironment = wipe;
    run.go(host, {source}, "long.kvp");
    wipe->beforeWrite = nullptr;
    EXPECT_EQ(statuses(run.report), std::vector<FileStatus>{FileStatus::Cancelled});
    EXPECT_TRUE(run.report.cancelled);
    // Cancel ends the run without asking, but names the file it left partly overwritten.
    const char* what = op == Wipe ? "The wipe was cancelled: " : kWipeCancelled;
    EXPECT_EQ(test::messageTexts(host),
              std::vector<std::string>{told(what, source, "The file is kept, partly overwritten.")});
    ASSERT_TRUE(fileExists(source));
    EXPECT_LT(writes, kSize / kWipeChunkSize * 3);
    const std::string lines = host.noticeText();
    const std::string end = "cancelled; the file is kept, partly overwritten.\n";
    ASSERT_GE(lines.size(), end.size());
    EXPECT_EQ(lines.substr(lines.size() - end.size()), end);
    EXPECT_EQ(fileExists(dir.file("long.kvp")), op == EncryptWithPassword);
    // The outcome tells that the encrypted file was written before the stop.
    EXPECT_EQ(run.report.results[0].outputWritten, op == EncryptWithPassword);
    for (const char* name : {"long.bin", "long.kvp"}) std::filesystem::remove(dir.file(name));
  }
}

// A file finished before its step saw the Cancel is done; the run still
// ends there and says it was cancelled.
TEST_F(SourceAndOutput, AFileFinishedBeforeTheCancelWasSeenIsDone) {
  const std::string a = make("a.bin", Bytes(10, 'a'));
  const std::string b = make("b.bin", Bytes(10, 'b'));
  test::ScriptedHost host;
  const auto realRemove = wipe->remove;
  wipe->remove = [&](const std::string& path) {
    host.pressCancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return realRemove(path);
  };
  JobRun run(Wipe);
  run.job.wipeEnvironment = wipe;
  run.go(host, {a, b});
  EXPECT_EQ(statuses(run.report), (std::vector<FileStatus>{FileStatus::Done, FileStatus::NotReached}));
  EXPECT_TRUE(run.report.cancelled);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"b.bin"});
}

// A host that throws while a worker runs: the worker is stopped and joined,
// exhausted memory goes on to the caller, and anything else ends the run
// with an error box naming the file.
class ThrowingHost : public test::ScriptedHost {
 public:
  std::function<void()> thrower;
  int throwAt = 0;
  void pumpEvents(std::chrono::milliseconds budget) override {
    if (++pumps_ == throwAt) thrower();
    ScriptedHost::pumpEvents(budget);
  }

 private:
  int pumps_ = 0;
};

TEST_F(SourceAndOutput, AnExceptionWhileAWorkerRunsEndsTheRunCleanly) {
  const Bytes content = test::randomBytes(4 * 1024 * 1024, 8);
  const std::string source = make("work.bin", content);
  struct Case {
    const char* what;
    std::function<void()> thrower;
    std::string detail;  // "" for an exception without a text
  };
  const std::vector<Case> cases = {
      {"a standard exception", [] { throw std::runtime_error("the view went away"); }, "the view went away"},
      {"anything else", [] { throw 42; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThrowingHost host;
    host.throwAt = 2;  // the first poll after the worker started
    host.thrower = c.thrower;
    JobRun run(EncryptWithPassword, 13);
    run.job.wipeOverride = 1;
    EXPECT_NO_THROW(run.go(host, {source}, "work.kvp"));
    std::string expected = "An unexpected error stopped the run at the file: \n\n" + source;
    if (!c.detail.empty()) expected += "\n\n" + c.detail;
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, expected);
    EXPECT_EQ(host.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(statuses(run.report), std::vector<FileStatus>{FileStatus::Failed});
    EXPECT_EQ(readFile(source), content);
    std::filesystem::remove(dir.file("work.kvp"));
  }

  ThrowingHost host;
  host.throwAt = 2;
  host.thrower = [] { throw std::bad_alloc(); };
  JobRun run(EncryptWithPassword, 13);
  run.job.wipeOverride = 1;
  EXPECT_THROW(run.go(host, {source}, "work.kvp"), std::bad_alloc);
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(readFile(source), content);
}

}  // namespace
}  // namespace kv
