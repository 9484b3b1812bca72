#pragma once

#include <QWidget>

namespace kv {
class HexKeyEditor;
}

class QScrollBar;

namespace kv::ui {

// The hex key editor on screen: paints what the model's paint() returns in
// the model's fixed-pitch font, draws the caret and the scroll bar the model
// describes, and forwards focus, mouse, keys, characters and scroll-bar
// actions. It keeps no state of its own. Without a model it paints an empty
// white area.
class HexEditorWidget : public QWidget {
 public:
  HexEditorWidget(QWidget* parent, HexKeyEditor* model);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool focusNextPrevChild(bool) override { return QWidget::focusNextPrevChild(true); }

 private:
  QRect clientRect() const;
  void measure();
  void syncScrollBar();

  HexKeyEditor* model_;
  QScrollBar* scrollBar_;
  QFont font_;
  bool syncing_ = false;
};

}  // namespace kv::ui
