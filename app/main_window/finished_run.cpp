/*
 * Builds a one-line summary of a finished operation from its code and its files, naming at most
 * the first five files by their last path component and counting the rest.
 */
#include "app/main_window/finished_run.h"

#include <QFileInfo>

#include "engine/job/operation_code.h"

namespace kv::app {

namespace {

// Names beyond these are counted: a line in the status bar or a bubble.
constexpr int kNamesShown = 5;

// Any other operation code reads "Finished".
const char* verbOf(int op) {
  switch (op) {
    case EncryptWithPassword:
    case EncryptWithUserKey: return "Encrypted";
    case DecryptWithPassword:
    case DecryptWithUserKey: return "Decrypted";
    case Wipe: return "Wiped";
    default: return "Finished";
  }
}

}  // namespace

QString finishedRunText(int op, const QStringList& files) {
  QStringList names;
  for (qsizetype i = 0; i < files.size() && i < kNamesShown; ++i) names << QFileInfo(files[i]).fileName();
  QString text = QStringLiteral("%1 %2 %3: %4")
                     .arg(QString::fromLatin1(verbOf(op)))
                     .arg(files.size())
                     .arg(files.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                     .arg(names.join(QStringLiteral(", ")));
  // Example: with 7 files, the text names the first five and ends with " and 2 more".
  if (files.size() > kNamesShown) text += QStringLiteral(" and %1 more").arg(files.size() - kNamesShown);
  return text;
}

}  // namespace kv::app
