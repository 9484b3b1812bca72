/*
 * Implements the editable path line above the file list. showFolder records the listed folder and
 * shows it. Enter resolves the typed text against that folder and checks that it can really be
 * opened. It then either emits folderChosen or shows a warning and puts the recorded folder back.
 * Escape also restores the recorded folder. The folder only changes when the caller calls
 * showFolder.
 */
#include "app/main_window/path_bar.h"

#include <dirent.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <cerrno>
#include <cstring>

namespace kv::app {

QString whyFolderCannotBeListed(const QString& path) {
  // Opening it is the one test that answers for permissions, links and
  // every file system alike.
  DIR* folder = ::opendir(QFile::encodeName(path).constData());
  // errno is read right after the failing opendir, before any other call can change it; for
  // example, it gives "Permission denied".
  if (folder == nullptr) return QString::fromLocal8Bit(std::strerror(errno));
  ::closedir(folder);
  return {};
}

PathBar::PathBar(QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("pathBar"));
  setAccessibleName(QStringLiteral("Folder"));
  setClearButtonEnabled(false);
  connect(this, &QLineEdit::returnPressed, this, &PathBar::choose);
}

void PathBar::showFolder(const QString& path) {
  folder_ = path;
  setText(path);
  // The cursor goes to the end, so the deepest part of a long path stays visible.
  setCursorPosition(static_cast<int>(path.size()));
}

void PathBar::focusForTyping() {
  setFocus(Qt::ShortcutFocusReason);
  selectAll();
}

void PathBar::keyPressEvent(QKeyEvent* event) {
  // When the text is unchanged, Escape is passed on to the base class instead of being swallowed.
  if (event->key() == Qt::Key_Escape && text() != folder_) {
    showFolder(folder_);
    return;
  }
  QLineEdit::keyPressEvent(event);
}

QString PathBar::absolutePath(const QString& typed) const {
  QString path = typed.trimmed();
  // Only "~" and "~/..." are expanded; "~/notes" becomes the home path plus "/notes". A "~name"
  // form is treated as a relative name. With a listed folder of /home/a, "docs/../pics" becomes
  // /home/a/pics.
  if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"))) {
    path = QDir::homePath() + path.mid(1);
  } else if (!QDir::isAbsolutePath(path) && !folder_.isEmpty()) {
    path = QDir(folder_).filePath(path);
  }
  return QDir::cleanPath(path);
}

void PathBar::choose() {
  // A blank Enter just puts the listed folder back.
  if (text().trimmed().isEmpty()) {
    showFolder(folder_);
    return;
  }
  const QString path = absolutePath(text());
  const QString reason = whyFolderCannotBeListed(path);
  // The absolute-path test catches a relative name that opendir resolved against the working
  // folder.
  if (reason.isEmpty() && QDir::isAbsolutePath(path)) {
    Q_EMIT folderChosen(path);
    return;
  }
  const QString why = reason.isEmpty() ? QStringLiteral("It is not an absolute path") : reason;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Korvessan"),
                  QStringLiteral("Cannot list the folder %1:\n\n%2.").arg(path, why), QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("messageBox"));
  box.exec();
  // After a refusal the line shows the unchanged listed folder again.
  showFolder(folder_);
}

}  // namespace kv::app
