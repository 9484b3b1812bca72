// The description of an encrypted file's plain header, on files the
// engine wrote and on truncated and altered copies of them.

#include "engine/ops/file_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/job/operation_code.h"
#include "engine/settings/settings.h"
#include "platform/file_descriptor.h"
#include "support/job_runner.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::Bytes;

// Fixed key ID given to the user-key encryptions that carry one; describe must return exactly
// these 16 bytes for such files.
const Bytes kKeyId = test::randomBytes(16, 41);

// Each test gets a fresh temporary folder and configuration home, so the settings written by
// encrypt stay inside that test.
class FileInfo : public testing::Test {
 protected:
  // A file encrypted by the engine from 100 bytes named notes.txt.
  Bytes encrypt(int op, uint8_t method, bool withKeyId, uint8_t compress) {
    // The settings are written before the job runs because the engine reads them while writing the
    // file; the compress argument decides whether the header marks the file as compressed.
    EXPECT_TRUE(writeEncryptionPageSettings(2, 0));
    EXPECT_TRUE(writeGeneralPageSettings(200, 1, compress, 1, 1));
    const std::string source = dir.file("notes.txt");
    test::writeFile(source, Bytes(100, 'n'));
    test::JobRequest request;
    request.op = op;
    request.method = method;
    request.outputName = "notes.kvp";
    request.passphrase = "pass";
    // Only user-key runs are given a key, an IV and an optional key ID; password runs get theirs
    // from the passphrase.
    if (op == EncryptWithUserKey) {
      request.userKey = test::randomBytes(16, 42);
      request.iv = test::randomBytes(8, 43);
      if (withKeyId) request.keyId = kKeyId;
    }
    test::ScriptedHost host;
    // The job must return 0 for the file read below to be what the writer wrote.
    EXPECT_EQ(test::runJob(host, {source}, request), 0);
    return test::readFile(dir.file("notes.kvp"));
  }

  // Both forms must agree; the fd form reads the file in place.
  EncryptedFileInfo describe(const Bytes& bytes) {
    // The result of the byte form is the one returned; the descriptor form is compared with it
    // only on status, checksum and key ID.
    const EncryptedFileInfo fromBytes = describeEncryptedFile(bytes.data(), bytes.size());
    test::writeFile(dir.file("probe"), bytes);
    // The descriptor overload returns false when the file cannot be examined, as with the
    // directory in the last test.
    const FileDescriptor fd(::open(dir.file("probe").c_str(), O_RDONLY));
    EncryptedFileInfo fromFd;
    EXPECT_TRUE(describeEncryptedFile(fd.get(), fromFd));
    EXPECT_EQ(fromFd.status, fromBytes.status);
    EXPECT_EQ(fromFd.checksumMatches, fromBytes.checksumMatches);
    // All 16 key-ID bytes are compared, so a file without a key ID must report the same bytes in
    // both forms.
    EXPECT_EQ(0, std::memcmp(fromFd.keyId, fromBytes.keyId, 16));
    return fromBytes;
  }

  test::TempDir dir;
  test::ScopedConfigHome config;
};

TEST_F(FileInfo, DescribesWhatTheWriterWrote) {
  struct Case {
    int op;
    uint8_t method;
    bool keyId;
    uint8_t compress;
    uint32_t fieldsOffset;
  };
  // Fields start at 18 in three cases and at 2 for the user-key file without a key ID, whatever
  // the compression setting.
  const Case cases[] = {
      {EncryptWithPassword, 2, false, 0, 18},
      {EncryptWithPassword, 19, false, 1, 18},
      {EncryptWithUserKey, 7, true, 0, 18},
      {EncryptWithUserKey, 12, false, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const EncryptedFileInfo info = describe(encrypt(c.op, c.method, c.keyId, c.compress));
    EXPECT_EQ(info.status, FileInfoStatus::Ok);
    EXPECT_EQ(info.method, c.method);
    EXPECT_EQ(info.userKey, c.op == EncryptWithUserKey);
    EXPECT_EQ(info.compressed, c.compress == 1);
    EXPECT_EQ(info.hasKeyId, c.keyId);
    // Without a key ID, the array is expected to be all zero rather than left unset.
    EXPECT_EQ(Bytes(info.keyId, info.keyId + 16), c.keyId ? kKeyId : Bytes(16, 0));
    EXPECT_EQ(info.fieldsOffset, c.fieldsOffset);
    EXPECT_TRUE(info.checksumMatches);
  }
}

TEST_F(FileInfo, EveryTruncationIsMeasuredAgainstTheFile) {
  // Password file, not compressed: method, flags, salt and check, then the
  // original length and the name's length byte, then the trailer.
  const Bytes whole = encrypt(EncryptWithPassword, 2, false, 0);
  // 18 + 4 + 1 + 4 gives 27; every cut from 0 bytes up to one byte short of the whole file is
  // tried.
  const uint64_t minimum = 18 + 4 + 1 + 4;
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    // An exact-size copy, so that a read beyond it is caught by the sanitizers.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
    const EncryptedFileInfo info = describe(cut);
    // A 26-byte cut is TooShort and a 27-byte cut is Ok; the checksum fails at every length
    // because no cut is the whole file.
    EXPECT_EQ(info.status, length >= minimum ? FileInfoStatus::Ok : FileInfoStatus::TooShort);
    EXPECT_FALSE(info.checksumMatches);
    if (info.status == FileInfoStatus::Ok) {
      // minimumLength is only checked when the status is Ok.
      EXPECT_EQ(info.minimumLength, minimum);
    }
  }
}

TEST_F(FileInfo, HeadersThisSystemNeverWritesAreNamed) {
  const Bytes whole = encrypt(EncryptWithPassword, 2, false, 0);
  struct Case {
    size_t offset;
    uint8_t value;
    FileInfoStatus status;
  };
  // Byte 0 holds the method and byte 1 the flags; methods 0 and 21 are rejected, and so is each
  // flag value listed.
  const Case cases[] = {
      {0, 0, FileInfoStatus::UnknownMethod},   {0, 21, FileInfoStatus::UnknownMethod},
      {1, 0x08, FileInfoStatus::UnknownFlags}, {1, 0x80, FileInfoStatus::UnknownFlags},
      {1, 0x04, FileInfoStatus::UnknownFlags},
  };
  for (const Case& c : cases) {
    // Offset and value are packed into one traced number; for example, offset 1 with value 0x08
    // traces as 264.
    SCOPED_TRACE(c.offset * 256 + c.value);
    Bytes altered = whole;
    altered[c.offset] = c.value;
    const EncryptedFileInfo info = describe(altered);
    EXPECT_EQ(info.status, c.status);
    EXPECT_FALSE(info.checksumMatches);
  }
}

TEST_F(FileInfo, AnyChangedByteFailsTheChecksum) {
  const Bytes whole = encrypt(EncryptWithUserKey, 5, true, 0);
  for (size_t at = 0; at < whole.size(); ++at) {
    Bytes altered = whole;
    // One bit is flipped at every position, header and body alike, so the checksum has to cover
    // the whole file.
    altered[at] ^= 0x10;
    EXPECT_FALSE(describeEncryptedFile(altered.data(), altered.size()).checksumMatches) << at;
  }
}

TEST_F(FileInfo, ADirectoryIsNotExamined) {
  // On a directory, the descriptor form returns false and leaves EISDIR in errno instead of
  // describing anything.
  const FileDescriptor fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
  EncryptedFileInfo info;
  EXPECT_FALSE(describeEncryptedFile(fd.get(), info));
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
}  // namespace kv
