#include "app/statistics/statistics_window.h"

#include <QApplication>
#include <QMessageBox>
#include <cstring>

#include "app/statistics/stat_page.h"
#include "shared/byte_statistics.h"

namespace kv::app {

namespace {

// The wait cursor for as long as the file is read.
class WaitCursor {
 public:
  WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Lets the cursor reach the screen before the read blocks this thread.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

void tell(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, "Korvessan", text, QMessageBox::Ok, parent);
  box.setObjectName("messageBox");
  box.exec();
}

QString shown(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

uint64_t countedBytes(const ByteStatistics& statistics) {
  uint64_t total = 0;
  for (const uint64_t count : statistics.counts) total += count;
  return total;
}

}  // namespace

void showFileStatistics(QWidget* parent, const std::string& path) {
  ByteStatistics statistics;
  int error = 0;
  int result;
  {
    WaitCursor wait;
    result = gatherByteStatistics(path, statistics, &error);
  }
  if (result != 0) {
    const QString reason = result == 2
                               ? QString("It is not a regular file (a folder, pipe, device or socket).")
                               : QString::fromLocal8Bit(std::strerror(error)) + ".";
    tell(parent, QString("Cannot show the statistics of \"%1\":\n%2").arg(shown(path), reason));
    return;
  }
  // The figures rest on the length agreeing with the bytes counted; a file
  // that changed while it was read, a read error, or a kernel file with no
  // length breaks that. The sheet then shows the bytes that were read.
  const uint64_t counted = countedBytes(statistics);
  if (counted != statistics.length) {
    tell(parent, QString("The file \"%1\" changed while it was read, or could not be read to its end: "
                         "its length was %2 bytes, %3 bytes were read.\nThe statistics show the bytes "
                         "that were read.")
                     .arg(shown(path))
                     .arg(static_cast<qulonglong>(statistics.length))
                     .arg(static_cast<qulonglong>(counted)));
    statistics.length = counted;
  }

  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  StatPage sheet(QString("File statistics: ") + shown(name), statistics, parent);
  sheet.DoModal();
}

}  // namespace kv::app
