// korvessan as a screen reader sees it: the program on a private X server
// with its own session bus and accessibility bus, read through AT-SPI (the
// interface screen readers use) by screen_reader_probe.py. The probe finds
// the file list and the passphrase fields by their names, fills the fields
// and encrypts a file; this test judges what it reports. Everything it
// starts is stopped by process id, the bus daemons included.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"

using kv::test::Child;

namespace {

const std::string kPassphrase = "Tulip garden-42";

std::string scratch;  // home/ and the runtime folder
std::string runtime;
Child server;   // Xvfb
Child bus;      // the session bus
Child a11yBus;  // the accessibility bus launcher
Child program;  // korvessan

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

void stopEverything() {
  kv::test::stopChild(program);
  kv::test::stopChild(a11yBus);
  kv::test::stopChild(bus);
  kv::test::stopChild(server);
  // The accessibility bus's own daemon and the registry it activated.
  kv::test::stopProcessesOfRuntime(runtime);
}

QStringList strings(const QJsonValue& value) {
  QStringList list;
  for (const QJsonValue& item : value.toArray()) list << item.toString();
  return list;
}

}  // namespace

class ScreenReaderTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void listAndPassphraseFieldsByName() {
    const std::string home = scratch + "/home";
    std::ofstream(home + "/report.txt") << "Quarterly figures\n";
    std::ofstream(home + "/notes.txt") << "notes\n";
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    program = kv::test::startChild({KORVESSAN_PROGRAM}, -1, scratch + "/korvessan.log");
    QVERIFY(program.pid > 0);

    bool ran = false;
    const std::string output =
        kv::test::runTool({"/usr/bin/python3", KV_SCREEN_READER_PROBE, "report.txt", kPassphrase}, 150, &ran);
    QVERIFY2(ran, output.c_str());
    const QJsonObject found = QJsonDocument::fromJson(QByteArray::fromStdString(output)).object();
    QVERIFY2(!found.isEmpty(), output.c_str());

    const QStringList before = strings(found["rowsBefore"]);
    QVERIFY2(before.contains("report.txt") && before.contains("notes.txt"), qPrintable(before.join(", ")));
    QVERIFY(found["selected"].toBool());
    QCOMPARE(found["dialogDescription"].toString(),
             QString("File to encrypt; Enter passphrase; Verify passphrase"));
    const QJsonObject fields = found["fields"].toObject();
    for (const char* name : {"Enter passphrase:", "Verify passphrase:"}) {
      QVERIFY2(fields.contains(name), name);
      QVERIFY2(fields[name].toObject()["focused"].toBool(), name);
    }
    QVERIFY(exists(home + "/report.kvp"));
    QVERIFY2(strings(found["rowsAfter"]).contains("report.kvp"),
             qPrintable(strings(found["rowsAfter"]).join(", ")));
  }
};

int main(int argc, char** argv) {
  char pattern[] = "/tmp/kvapp-screen-reader-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  scratch = pattern;
  runtime = scratch + "/runtime";
  const std::string home = scratch + "/home";
  for (const std::string& folder : {runtime, home, home + "/.config"}) ::mkdir(folder.c_str(), 0700);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("AT_SPI_BUS_ADDRESS");
  int result = 1;
  server = kv::test::startXServer();
  if (server.firstLine.empty()) {
    std::fprintf(stderr, "FAIL: the X server Xvfb did not start (scripts/install-deps installs xvfb)\n");
  } else {
    ::setenv("DISPLAY", (":" + server.firstLine).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    bus = kv::test::startChild({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, 3);
    if (bus.firstLine.empty()) {
      std::fprintf(stderr, "FAIL: no session bus (scripts/install-deps installs dbus-daemon)\n");
    } else {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.firstLine.c_str(), 1);
      a11yBus = kv::test::startChild({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, -1,
                                     scratch + "/at-spi.log");
      if (a11yBus.pid <= 0) {
        std::fprintf(stderr, "FAIL: no accessibility bus (scripts/install-deps installs at-spi2-core)\n");
      } else {
        QCoreApplication app(argc, argv);
        ScreenReaderTest test;
        result = QTest::qExec(&test, argc, argv);
      }
    }
  }
  stopEverything();
  if (!kv::test::processesOfRuntime(runtime).empty()) {
    std::fprintf(stderr, "FAIL: a process started for the test is still running\n");
    result = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return result;
}

#include "screen_reader_test.moc"
