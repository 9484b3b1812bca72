/*
 * Helpers for UI tests that drive engine windows from inside the event loop. whenShown polls the
 * top-level widgets every 10 ms and acts once on the first match, and whenModalShown narrows that
 * to modal widgets. typeInto and clickControl find controls by their numeric id used as the object
 * name. ScratchFolder gives a test a temporary folder that holds its settings.
 */
#include "tests/ui/ui_test_support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>

namespace kv::test {

void whenShown(const QString& objectName, std::function<bool(QWidget*)> ready,
               std::function<void(QWidget*)> action) {
  // Parented to the application, the timer outlives the caller's frame and keeps polling until a
  // matching widget appears.
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, objectName, ready, action] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == objectName && widget->isVisible() && ready(widget)) {
        // Stopping before the action means an action that enters a nested event loop is not
        // triggered again by later ticks.
        timer->stop();
        timer->deleteLater();
        action(widget);
        return;
      }
    }
  });
  timer->start();
}

void whenModalShown(const QString& objectName, std::function<void(QWidget*)> action, bool* ran) {
  whenShown(
      objectName, [](QWidget* widget) { return widget->isModal(); },
      [action, ran](QWidget* widget) {
        // Set before the action, so the flag is already true while the action sits in a modal
        // exec.
        if (ran != nullptr) *ran = true;
        action(widget);
      });
}

void typeInto(QWidget* dialog, int id, const QString& text) {
  QWidget* field = dialog->findChild<QWidget*>(QString::number(id));
  QVERIFY2(field != nullptr, qPrintable(QString("no control %1").arg(id)));
  field->setFocus();
  // Selecting first makes the typed keys replace the old text instead of adding to it.
  if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
  QTest::keyClicks(field, text);
}

void clickControl(QWidget* dialog, int id) {
  auto* button = dialog->findChild<QAbstractButton*>(QString::number(id));
  QVERIFY2(button != nullptr, qPrintable(QString("no button %1").arg(id)));
  QTest::mouseClick(button, Qt::LeftButton);
}

ScratchFolder::ScratchFolder() {
  char pattern[] = "/tmp/kvui-XXXXXX";
  dir_ = ::mkdtemp(pattern);
  ::mkdir((dir_ + "/config").c_str(), 0700);
  ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string ScratchFolder::path(const std::string& name) const { return dir_ + "/" + name; }

bool exists(const std::string& path) {
  struct stat st;
  // lstat counts a dangling symbolic link as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace kv::test
