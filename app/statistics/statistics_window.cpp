#include "app/statistics/statistics_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

#include "app/statistics/stat_page.h"
#include "shared/byte_statistics.h"

namespace kv::app {

namespace {

constexpr int kTickMilliseconds = 50;
constexpr int kProgressAfterMilliseconds = 400;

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

// Counts the file on a worker thread while this thread goes on handling
// events, so the window never freezes. After a moment a progress window
// with Cancel appears; until then no input is taken (nothing may start
// another command meanwhile). Returns what gatherByteStatistics returns.
int countOffTheUiThread(QWidget* parent, const std::string& path, ByteStatistics& statistics, int& error) {
  std::atomic<uint64_t> counted{0}, length{0};
  std::atomic<bool> cancelled{false}, done{false};
  int result = 1;
  std::thread worker([&] {
    result = gatherByteStatistics(path, statistics, &error, [&](uint64_t soFar, uint64_t total) {
      counted.store(soFar, std::memory_order_relaxed);
      length.store(total, std::memory_order_relaxed);
      return !cancelled.load(std::memory_order_relaxed);
    });
    done.store(true, std::memory_order_release);
  });

  QProgressDialog progress(QString("Counting the bytes of \"%1\"...").arg(shown(path)), "Cancel", 0, 1000,
                           parent);
  progress.setObjectName("statisticsProgress");
  progress.setWindowTitle("Korvessan");
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setMinimumDuration(std::numeric_limits<int>::max());  // shown below, not by itself
  QObject::connect(&progress, &QProgressDialog::canceled, [&cancelled] { cancelled.store(true); });

  QEventLoop loop;
  QTimer tick;
  QElapsedTimer since;
  since.start();
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done.load(std::memory_order_acquire)) {
      loop.quit();
      return;
    }
    const uint64_t total = length.load(std::memory_order_relaxed);
    if (total > 0) {
      progress.setValue(
          static_cast<int>(std::min<uint64_t>(1000, counted.load(std::memory_order_relaxed) * 1000 / total)));
    }
    if (!progress.isVisible() && since.elapsed() >= kProgressAfterMilliseconds) loop.quit();
  });
  tick.start(kTickMilliseconds);
  {
    WaitCursor wait;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (!done.load(std::memory_order_acquire)) {
    progress.show();
    loop.exec();
  }
  tick.stop();
  progress.hide();
  worker.join();
  return result;
}

}  // namespace

void showFileStatistics(QWidget* parent, const std::string& path) {
  ByteStatistics statistics;
  int error = 0;
  const int result = countOffTheUiThread(parent, path, statistics, error);
  if (result == 3) return;  // cancelled: no window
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
