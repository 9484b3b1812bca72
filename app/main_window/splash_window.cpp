/*
 * Shows a frameless splash window that is painted once into a pixmap and kept centred over its
 * owner. It closes after kShownMilliseconds or at the first key press or click anywhere in the
 * application. Only one exists at a time, tracked by a file-level guarded pointer; show() ignores
 * calls while one is up. One application-wide event filter does two jobs: it re-centres the splash
 * when the owner moves or resizes, and it catches the input that ends the splash. dismiss removes
 * the filter, clears the pointer and closes the window, and WA_DeleteOnClose then deletes it.
 */
#include "app/main_window/splash_window.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "ui/icons.h"

namespace kv::app {

namespace {

// QPointer becomes null on its own once the window is deleted, so current() returns nullptr
// afterwards.
QPointer<SplashWindow> shown;

}  // namespace

QPixmap SplashWindow::picture() {
  QPixmap pixmap(kWidth, kHeight);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient background(0, 0, 0, kHeight);
  background.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
  background.setColorAt(1, QColor(0x0d, 0x1b, 0x2e));
  painter.fillRect(pixmap.rect(), background);
  // The 128-pixel icon sits at x 28 and is vertically centred at (kHeight - 128) / 2.
  painter.drawPixmap(28, (kHeight - 128) / 2, ui::programIcon().pixmap(128, 128));
  QFont title = painter.font();
  title.setPixelSize(34);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(Qt::white);
  // The text starts at x 170, clear of the icon's right edge at 28 + 128 = 156.
  painter.drawText(QRect(170, 70, kWidth - 180, 44), Qt::AlignLeft | Qt::AlignVCenter, "Korvessan");
  QFont line = painter.font();
  line.setPixelSize(13);
  line.setBold(false);
  painter.setFont(line);
  painter.setPen(QColor(0xc8, 0xd6, 0xe8));
  painter.drawText(QRect(172, 118, kWidth - 182, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   "Encrypt, decrypt and wipe files");
  return pixmap;
}

SplashWindow::SplashWindow(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(picture()), owner_(owner) {
  setObjectName("splashWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setCursor(Qt::ArrowCursor);
  setFixedSize(kWidth, kHeight);
  centre();
  // A filter on the application sees events for every object, including the owner and any clicked
  // widget.
  qApp->installEventFilter(this);
  // Because this is the context object, the timer is dropped if the splash is deleted first.
  QTimer::singleShot(kShownMilliseconds, this, [this] { dismiss(); });
}

SplashWindow::~SplashWindow() { qApp->removeEventFilter(this); }

void SplashWindow::centre() {
  // The owner's place is known only once it is shown, and the window
  // manager may still move it after that: the filter calls this again.
  const QRect around = owner_ != nullptr && owner_->isVisible() ? owner_->frameGeometry()
                       : screen() != nullptr                    ? screen()->availableGeometry()
                                                                : QRect(0, 0, kWidth, kHeight);
  // Half of the size difference is added on each axis. When the owner is narrower than kWidth, the
  // offset is negative and the splash overhangs both sides equally.
  move(around.x() + (around.width() - kWidth) / 2, around.y() + (around.height() - kHeight) / 2);
}

void SplashWindow::show(QWidget* owner) {
  // A second call while a splash is up does nothing.
  if (shown != nullptr) return;
  shown = new SplashWindow(owner);
  // The base show() is named explicitly because the static show(QWidget*) hides it.
  shown->QWidget::show();
}

SplashWindow* SplashWindow::current() { return shown.data(); }

void SplashWindow::dismiss() {
  // The filter is removed first, so no further event can reach dismiss again while the window
  // closes.
  qApp->removeEventFilter(this);
  // Clearing the pointer at once lets a later show() create a new splash even before deferred
  // deletion runs.
  shown = nullptr;
  close();
  // The owner is repainted where the splash covered it.
  if (owner_ != nullptr) owner_->update();
}

bool SplashWindow::eventFilter(QObject* watched, QEvent* event) {
  // The owner's Show, Move and Resize events re-centre the splash, since its place settles only
  // after it is shown.
  if (watched == owner_) {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize: centre(); break;
      default: break;
    }
  }
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
      // The key or click that ends the splash goes no further.
      if (watched->isWidgetType()) {
        dismiss();
        return true;
      }
      return false;
    default: return false;
  }
}

void SplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The whole window is the prepared picture, drawn at its top-left corner.
  painter.drawPixmap(0, 0, picture_);
}

}  // namespace kv::app
