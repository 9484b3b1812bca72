// Runs of Korvessan in other processes: a file another run is wiping is not
// read, and a file another run is reading is not wiped. The other run is
// stood in for by a lock this test holds on its own open of the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/expected_messages.h"
#include "support/job_runner.h"
#include "support/temp_dir.h"

namespace kv::test {
namespace {

class HeldLock {
 public:
  HeldLock(const std::string& path, int operation) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, operation | LOCK_NB), 0);
  }
  ~HeldLock() { ::close(fd_); }

 private:
  int fd_;
};

std::string inUseBox(const std::string& path, bool filesRemain) {
  return fileBox("Another run of Korvessan is reading or wiping the file, so it was left untouched: ", path,
                 "", filesRemain);
}

TEST(FileLocks, AFileInUseElsewhereIsLeftUntouchedAndTheOthersAreDone) {
  ScopedConfigHome config;
  TempDir dir;
  const std::string busy = dir.file("busy.txt"), free = dir.file("free.txt");
  const Bytes content = randomBytes(5000, 3);
  writeFile(busy, content);
  writeFile(free, content);
  JobRequest encrypt;
  encrypt.passphrase = "pw";
  {
    // Being wiped elsewhere: not read, not encrypted.
    const HeldLock wiping(busy, LOCK_EX);
    ScriptedHost host;
    host.defaultAnswer = MessageAnswer::Yes;
    EXPECT_EQ(runJob(host, {busy, free}, encrypt), 0);
    EXPECT_EQ(messageTexts(host), std::vector<std::string>{inUseBox(busy, true)});
    EXPECT_FALSE(fileExists(dir.file("busy.kvp")));
    EXPECT_TRUE(fileExists(dir.file("free.kvp")));
  }
  {
    // Read elsewhere: not wiped; nothing of it changes.
    const HeldLock reading(busy, LOCK_SH);
    ScriptedHost host;
    JobRequest wipe;
    wipe.op = 4;
    EXPECT_EQ(runJob(host, {busy}, wipe), 0);
    EXPECT_EQ(messageTexts(host), std::vector<std::string>{inUseBox(busy, false)});
    EXPECT_EQ(readFile(busy), content);
    // Decrypting is reading too: it goes on beside another reader.
    const HeldLock alsoReading(dir.file("free.kvp"), LOCK_SH);
    std::remove(free.c_str());
    JobRequest decrypt;
    decrypt.op = 1;
    decrypt.passphrase = "pw";
    ScriptedHost decrypting;
    EXPECT_EQ(runJob(decrypting, {dir.file("free.kvp")}, decrypt), 0);
    EXPECT_EQ(readFile(free), content);
  }
  // With the other run gone, the wipe goes ahead.
  ScriptedHost host;
  JobRequest wipe;
  wipe.op = 4;
  EXPECT_EQ(runJob(host, {busy}, wipe), 0);
  EXPECT_TRUE(messageTexts(host).empty());
  EXPECT_FALSE(fileExists(busy));
}

// An existing output another run reads or wipes is not replaced either:
// that run would go on with the new file under the name (its wipe after
// encryption would wipe it).
TEST(FileLocks, AnOutputInUseElsewhereIsNotReplaced) {
  ScopedConfigHome config;
  TempDir dir;
  const std::string source = dir.file("report.txt"), output = dir.file("report.kvp");
  const Bytes content = randomBytes(5000, 4), old = randomBytes(300, 5);
  writeFile(source, content);
  writeFile(output, old);
  JobRequest encrypt;
  encrypt.passphrase = "pw";
  encrypt.outputName = "report.kvp";
  for (const int operation : {LOCK_SH, LOCK_EX}) {
    SCOPED_TRACE(operation == LOCK_SH ? "read elsewhere" : "wiped elsewhere");
    const HeldLock elsewhere(output, operation);
    ScriptedHost host;
    host.queueSaveDialog(output);  // asked for another name: the same one, to replace it
    runJob(host, {source}, encrypt);
    const std::vector<std::string> texts = messageTexts(host);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), inUseBox(output, false));
    EXPECT_EQ(readFile(output), old);
    EXPECT_EQ(readFile(source), content);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"report.kvp", "report.txt"}));
  }
  // A decryption does not replace such a file either.
  ScriptedHost encrypting;
  encrypting.queueSaveDialog(output);
  ASSERT_EQ(runJob(encrypting, {source}, encrypt), 0);
  ASSERT_NE(readFile(output), old);  // with the other run gone, the output is replaced
  {
    const HeldLock elsewhere(source, LOCK_EX);
    JobRequest decrypt;
    decrypt.op = 1;
    decrypt.passphrase = "pw";
    ScriptedHost host;
    host.queueSaveDialog(source);
    runJob(host, {output}, decrypt);
    const std::vector<std::string> texts = messageTexts(host);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), inUseBox(source, false));
    EXPECT_EQ(readFile(source), content);
  }
}

}  // namespace
}  // namespace kv::test
