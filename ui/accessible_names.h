#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What a screen reader says for a control or a window: names taken from the
// texts the person sees, so the spoken words match the shown ones.
namespace kv::ui {

// A caption as spoken: without the mnemonic marks ("&Key" is "Key", "&&"
// is "&").
QString spokenText(const QString& caption);

// Names `field` after the caption that labels it on screen.
void nameAfterCaption(QWidget* field, const QString& caption);

// A window's description: what it asks for, in the order it asks (the
// captions of its fields, without their colons).
QString describeFields(const QStringList& captions);

}  // namespace kv::ui
