#include "ui/screen_fit.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace kv::ui {

namespace {

// What a window manager adds around a window: the title bar and borders.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

class ScreenFitter : public QObject {
 public:
  explicit ScreenFitter(QDialog* dialog) : QObject(dialog), dialog_(dialog) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && event->type() == QEvent::Show) fit();
    return false;
  }

 private:
  void fit() {
    const QScreen* screen = dialog_->screen();
    if (screen == nullptr || dialog_->layout() == nullptr) return;
    const QSize room = screen->availableGeometry().size() - QSize(kFrameWidth, kFrameHeight);
    if (scroll_ == nullptr) {
      const QSize needed = dialog_->layout()->totalMinimumSize().expandedTo(dialog_->minimumSize());
      if (needed.width() <= room.width() && needed.height() <= room.height()) {
        if (dialog_->width() > room.width() || dialog_->height() > room.height())
          dialog_->resize(dialog_->size().boundedTo(room));
        return;
      }
      wrapInScrollArea();
    }
    const int bar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    dialog_->resize((scroll_->widget()->sizeHint() + QSize(bar, bar)).boundedTo(room));
  }

  // The dialog's layout, with every widget in it, moves to a page inside a
  // scroll area that fills the dialog.
  void wrapInScrollArea() {
    auto* content = new QWidget;
    content->setObjectName("content");
    content->setLayout(dialog_->layout());
    scroll_ = new QScrollArea(dialog_);
    scroll_->setObjectName("screenFit");
    scroll_->setAccessibleName(dialog_->windowTitle());
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(content);
    auto* layout = new QVBoxLayout(dialog_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    dialog_->setMinimumSize(0, 0);
    // Made while the dialog is being shown, after its children were.
    scroll_->show();
  }

  QDialog* dialog_;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace

void keepOnScreen(QDialog* dialog) { dialog->installEventFilter(new ScreenFitter(dialog)); }

}  // namespace kv::ui
