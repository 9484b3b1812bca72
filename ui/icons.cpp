#include "ui/icons.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

// The resource lives in a static library: nothing refers to its registration
// unless this call does, and the linker would otherwise leave it out of the
// program or the shared library that uses these icons. Q_INIT_RESOURCE must be
// used outside a namespace.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace kv::ui {
namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int kToolbarSize = 32;

// The drawing at `path` as a transparent size x size image; a null image when
// the resource is missing or not a drawing Qt can read.
QImage renderSvg(const QString& path, int size) {
  initIconResources();
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  return image;
}

QIcon iconFrom(const QString& path) {
  QIcon icon;
  for (int size : kIconSizes) {
    const QImage image = renderSvg(path, size);
    if (image.isNull()) return {};
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QString toolbarPath(ToolbarImage image) {
  switch (image) {
    case ToolbarImage::Encrypt: return QStringLiteral(":/kv/icons/toolbar/encrypt.svg");
    case ToolbarImage::Decrypt: return QStringLiteral(":/kv/icons/toolbar/decrypt.svg");
    case ToolbarImage::Wipe: return QStringLiteral(":/kv/icons/toolbar/wipe.svg");
    case ToolbarImage::Statistics: return QStringLiteral(":/kv/icons/toolbar/statistics.svg");
    case ToolbarImage::Preferences: return QStringLiteral(":/kv/icons/toolbar/preferences.svg");
    case ToolbarImage::Send: return QStringLiteral(":/kv/icons/toolbar/send.svg");
  }
  return {};
}

// The mouse-over image: a soft rounded highlight behind the drawing, and the
// drawing itself lightened a little.
QImage hotImage(const QImage& normal) {
  QImage lit = normal;
  {
    QPainter painter(&lit);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(lit.rect(), QColor(255, 255, 255, 40));
  }
  QImage hot(normal.size(), QImage::Format_ARGB32_Premultiplied);
  hot.fill(Qt::transparent);
  QPainter painter(&hot);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath plate;
  plate.addRoundedRect(QRectF(hot.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  painter.fillPath(plate, QColor(63, 127, 207, 48));
  painter.setPen(QPen(QColor(63, 127, 207, 130), 1));
  painter.drawPath(plate);
  painter.drawImage(0, 0, lit);
  painter.end();
  return hot;
}

}  // namespace

QIcon libraryIcon() { return iconFrom(QStringLiteral(":/kv/icons/library.svg")); }

QIcon programIcon() { return iconFrom(QStringLiteral(":/kv/icons/program.svg")); }

QPixmap toolbarPixmap(ToolbarImage image, bool hot) {
  // Drawn at the screen's own pixels: at a scale factor of 2 the drawing
  // is rendered at twice the size, not a small image stretched.
  const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
  const QImage normal = renderSvg(toolbarPath(image), qRound(kToolbarSize * ratio));
  if (normal.isNull()) return {};
  QPixmap pixmap = QPixmap::fromImage(hot ? hotImage(normal) : normal);
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

}  // namespace kv::ui
