#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QStyleFactory>

namespace kv::test {

// A dark desktop's colours, as a dark theme gives them: light text on dark
// fields and windows.
inline QPalette darkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  palette.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
  palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  palette.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
  palette.setColor(QPalette::Text, QColor(0xe6, 0xe6, 0xe6));
  palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
  palette.setColor(QPalette::ButtonText, QColor(0xe6, 0xe6, 0xe6));
  palette.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
  palette.setColor(QPalette::Midlight, QColor(0x44, 0x44, 0x44));
  palette.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x60));
  palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
  palette.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
  palette.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xc7));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a));
  palette.setColor(QPalette::ToolTipText, QColor(0xe6, 0xe6, 0xe6));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  return palette;
}

// Dark colours for the whole application, in the Fusion style (the style
// that draws every control from the palette).
inline void useDarkPalette() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(darkPalette());
}

// The share of the image's pixels darker than the middle grey.
inline double darkShare(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  qint64 dark = 0;
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      if (QColor(argb.pixel(x, y)).lightness() < 100) ++dark;
    }
  }
  return double(dark) / (double(argb.width()) * argb.height());
}

}  // namespace kv::test
