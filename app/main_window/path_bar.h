#pragma once

#include <QLineEdit>
#include <QString>

namespace kv::app {

// Why the folder at `path` cannot be listed ("No such file or directory",
// "Not a directory", "Permission denied", ...); empty when it can.
QString whyFolderCannotBeListed(const QString& path);

// The editable line above the file list, object name "pathBar": it shows the
// listed folder. Enter asks for the typed folder (relative to the listed
// one; "~" is the home folder); one that cannot be listed is refused with a
// message box ("messageBox") naming it and the reason, and the line shows
// the listed folder again. Escape also puts the listed folder back.
class PathBar : public QLineEdit {
  Q_OBJECT
 public:
  explicit PathBar(QWidget* parent);

  // The folder the list shows now.
  void showFolder(const QString& path);
  QString folder() const { return folder_; }
  // Takes the keyboard with the whole text selected, ready to be typed over.
  void focusForTyping();

 Q_SIGNALS:
  // A folder that can be listed was entered: its absolute, clean path.
  void folderChosen(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void choose();
  QString absolutePath(const QString& typed) const;

  QString folder_;
};

}  // namespace kv::app
