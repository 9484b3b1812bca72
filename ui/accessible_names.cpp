/*
 * Turns captions into spoken text by dropping mnemonic ampersands, then uses that text to name
 * fields and to join captions into a window description.
 */
#include "ui/accessible_names.h"

#include <QWidget>

namespace kv::ui {

QString spokenText(const QString& caption) {
  QString spoken;
  spoken.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // "&&" shows one ampersand; a lone one only marks the mnemonic.
      if (i + 1 < caption.size() && caption[i + 1] == '&') spoken += caption[++i];
      continue;
    }
    spoken += caption[i];
  }
  return spoken;
}

void nameAfterCaption(QWidget* field, const QString& caption) {
  if (field != nullptr) field->setAccessibleName(spokenText(caption));
}

// For example, {"&Key:", "  ", "&&Notes"} gives "Key; &Notes", because blank captions are skipped.
QString describeFields(const QStringList& captions) {
  QStringList spoken;
  for (const QString& caption : captions) {
    QString text = spokenText(caption).trimmed();
    if (text.endsWith(':')) text.chop(1);
    if (!text.isEmpty()) spoken << text;
  }
  return spoken.join(QStringLiteral("; "));
}

}  // namespace kv::ui
