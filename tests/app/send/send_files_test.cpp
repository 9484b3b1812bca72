// Handing files to the mail client: xdg-email runs a stand-in mail client
// (MAILER) that records the mailto: URL it was given.

#include <stdlib.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/send/send_files.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; a file that does not exist yet gives an empty string, which
// waitForRecord treats as "not written yet".
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the file, or truncates it, with one byte, so it exists as a regular file.
void touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

// The attach= entries of a mailto: URL, percent-decoded to bytes.
std::vector<std::string> attachments(const std::string& url) {
  std::vector<std::string> found;
  // Only the text after the first '?' is searched; a URL with no query has no attachments.
  const std::string::size_type query = url.find('?');
  if (query == std::string::npos) return found;
  // Fields are split on raw '&', so a name holding '&' must arrive percent-encoded or it would
  // split into two entries here; the shell characters row depends on this.
  const QList<QByteArray> fields = QByteArray::fromStdString(url.substr(query + 1)).split('&');
  for (const QByteArray& field : fields) {
    // mid(7) skips the seven characters of "attach=" before decoding the value.
    if (field.startsWith("attach="))
      found.push_back(QByteArray::fromPercentEncoding(field.mid(7)).toStdString());
  }
  return found;
}

}  // namespace

class SendFilesTest : public QObject {
  Q_OBJECT

 private:
  std::string dir_;
  std::string record_;

  // Waits for the stand-in's record (xdg-email runs detached).
  std::string waitForRecord() {
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms for up to 20 s; only text ending in a newline counts, and the newline is
    // stripped.
    while (clock.elapsed() < 20000) {
      const std::string text = readAll(record_);
      if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
      QThread::msleep(20);
    }
    // On timeout the empty result fails the caller's mailto: prefix check.
    return {};
  }

 private Q_SLOTS:
  void initTestCase() {
    // mkdtemp replaces the XXXXXX in place, so the name must be a writable array.
    char dir[] = "/tmp/kvapp-send-XXXXXX";
    QVERIFY(::mkdtemp(dir) != nullptr);
    dir_ = dir;
    record_ = dir_ + "/record.txt";
    const std::string mailer = dir_ + "/mailer";
    // The script prints all its arguments, joined by spaces, to record.txt.part and then renames
    // that file to record.txt, so a reader never sees a half-written record.
    std::ofstream(mailer) << "#!/bin/sh\nprintf '%s\\n' \"$*\" > '" << record_ << ".part'\nmv '" << record_
                          << ".part' '" << record_ << "'\n";
    // owner_all includes execute, so the script can be run.
    fs::permissions(mailer, fs::perms::owner_all);
    ::setenv("MAILER", mailer.c_str(), 1);
  }
  void cleanupTestCase() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // Removes any record left by an earlier row, so waitForRecord only sees this row's result.
  void init() { fs::remove(record_); }

  // Each listed file arrives as one attach= entry, byte for byte, in order;
  // no files opens an empty message.
  void filesArriveAsAttachments_data() {
    QTest::addColumn<QStringList>("names");
    QTest::newRow("two files, one with spaces") << QStringList{"x.txt", "with some spaces.doc"};
    QTest::newRow("quotes, leading dash, percent, accents")
        << QStringList{"it's \"quoted\".txt", "-n", "--attach", "100%.txt", "r\xC3\xA9sum\xC3\xA9.pdf"};
    QTest::newRow("shell characters") << QStringList{"a;b&c|d$(e)`f`*?.txt", "tab\there"};
    QTest::newRow("nothing selected") << QStringList{};
  }
  void filesArriveAsAttachments() {
    QFETCH(QStringList, names);
    std::vector<std::string> paths;
    for (const QString& name : names) {
      // Paths are absolute, so they are compared with the decoded attachments as they stand.
      paths.push_back(dir_ + "/" + name.toStdString());
      touch(paths.back());
    }
    QString reason;
    QVERIFY2(kv::app::sendFiles(paths, &reason), qPrintable(reason));
    const std::string url = waitForRecord();
    // rfind at position 0 checks that the URL starts with mailto:.
    QVERIFY2(url.rfind("mailto:", 0) == 0, url.c_str());
    QCOMPARE(attachments(url), paths);
  }

  // A relative name is attached by its full path.
  void relativeNameIsMadeFull() {
    touch(dir_ + "/relative.txt");
    // The working directory is restored before QVERIFY, so a failure does not leave later tests
    // running inside dir_.
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const bool started = kv::app::sendFiles({"relative.txt"});
    fs::current_path(before);
    QVERIFY(started);
    QCOMPARE(attachments(waitForRecord()), std::vector<std::string>{dir_ + "/relative.txt"});
  }

  // Names that cannot reach the mail client unchanged, and files that are
  // not there: refused with a reason naming the file, nothing started.
  void refusedFilesAreNamed_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QByteArray("gone.txt") << false << "does not exist";
    QTest::newRow("backslash") << QByteArray("back\\nslash.txt") << true << "backslash";
    QTest::newRow("line break") << QByteArray("two\nlines.txt") << true << "line break";
    QTest::newRow("invalid text") << QByteArray("bad\xFF.txt") << true << "not valid text";
    QTest::newRow("folder") << QByteArray("folder") << false << "not a regular file";
  }
  void refusedFilesAreNamed() {
    QFETCH(QByteArray, name);
    QFETCH(bool, create);
    QFETCH(QString, expected);
    const std::string good = dir_ + "/good.txt";
    touch(good);
    const std::string bad = dir_ + "/" + name.toStdString();
    if (create) touch(bad);
    // The folder row has create set to false and makes a directory instead, so the name exists but
    // is not a regular file.
    if (name == "folder") fs::create_directory(bad);
    QString reason;
    // The good file comes first, so the test shows that one bad entry refuses the whole list.
    QVERIFY(!kv::app::sendFiles({good, bad}, &reason));
    QVERIFY2(reason.contains(expected), qPrintable(reason));
    // The reason must contain the first three bytes of the name, read as UTF-8.
    QVERIFY2(reason.contains(QString::fromUtf8(name.left(3))), qPrintable(reason));
    // A started mailer would run detached, so the test waits 300 ms before checking that no record
    // appeared.
    QThread::msleep(300);
    QVERIFY(!fs::exists(record_));
  }

  void missingXdgEmailIsNamed() {
    const QByteArray path = qgetenv("PATH");
    ::setenv("PATH", dir_.c_str(), 1);
    QString reason;
    const bool started = kv::app::sendFiles({}, &reason);
    ::setenv("PATH", path.constData(), 1);
    QVERIFY(!started);
    QVERIFY2(reason.contains("xdg-email was not found") && reason.contains("xdg-utils"), qPrintable(reason));
  }
};

int main(int argc, char** argv) {
  // Qt wants a private runtime folder; the tests get their own.
  char runtime[] = "/tmp/kvapp-runtime-XXXXXX";
  // XDG_RUNTIME_DIR is set before the application object exists; if mkdtemp fails, the inherited
  // value is kept.
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  QCoreApplication app(argc, argv);
  SendFilesTest test;
  const int result = QTest::qExec(&test, argc, argv);
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "send_files_test.moc"
