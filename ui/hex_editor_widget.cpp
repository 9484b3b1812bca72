/*
 * Draws and drives a hexadecimal key editor whose state, layout, caret and scroll position all
 * live in a HexKeyEditor model; the widget only turns Qt events into model calls and paints what
 * the model returns. Sizes flow in one direction: resizeEvent and paintEvent first measure the
 * font into the model, then give it the client size, then copy the model's scroll state onto the
 * Qt scroll bar. Scroll bar actions, keys, mouse clicks, wheel steps and focus changes are sent to
 * the model and followed by update(). With a null model the widget draws an empty field and
 * ignores input.
 */
#include "ui/hex_editor_widget.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "engine/dialogs/hex_key_editor.h"

namespace kv::ui {

namespace {

// Pixels of border on every side, left out of the client area the model draws in.
constexpr int kFrame = 2;

// Lines shown when the editor gets its preferred height: a whole key of up
// to 56 bytes needs seven, the initial vector one.
int preferredLines(const HexKeyEditor* model) {
  if (model == nullptr) return 1;
  // The key length rounded up to whole lines, so one byte more than a full line takes two lines;
  // the result is then held between one and four.
  const uint32_t lines = (model->length() + HexKeyEditor::kBytesPerLine - 1) / HexKeyEditor::kBytesPerLine;
  return static_cast<int>(std::clamp<uint32_t>(lines, 1, 4));
}

// Only navigation keys map to model keys; everything else is Other and is handled as text in
// keyPressEvent.
HexKeyEditor::Key keyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Left: return HexKeyEditor::Key::Left;
    case Qt::Key_Right: return HexKeyEditor::Key::Right;
    case Qt::Key_Up: return HexKeyEditor::Key::Up;
    case Qt::Key_Down: return HexKeyEditor::Key::Down;
    case Qt::Key_PageUp: return HexKeyEditor::Key::PageUp;
    case Qt::Key_PageDown: return HexKeyEditor::Key::PageDown;
    case Qt::Key_Home: return HexKeyEditor::Key::Home;
    case Qt::Key_End: return HexKeyEditor::Key::End;
    default: return HexKeyEditor::Key::Other;
  }
}

// The width of one character cell: the font's advance rounded up, so that
// text drawn cell by cell never runs into the next cell.
int cellWidth(const QFont& font) {
  // For example an advance of 7.2 pixels gives 8-pixel cells.
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'))));
}

}  // namespace

HexEditorWidget::HexEditorWidget(QWidget* parent, HexKeyEditor* model)
    : QWidget(parent), model_(model), scrollBar_(new QScrollBar(Qt::Vertical, this)) {
  font_ = QFont(HexKeyEditor::kFontFamily);
  font_.setPixelSize(HexKeyEditor::kFontPixelHeight);
  font_.setFixedPitch(HexKeyEditor::kFontFixedPitch);
  font_.setStyleHint(QFont::Monospace);
  setFont(font_);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole rectangle itself, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  // Qt emits actionTriggered after working out the new slider position but before applying it, so
  // the slot can send the action to the model and then replace that position with the model's.
  connect(scrollBar_, &QScrollBar::actionTriggered, this, [this](int action) {
    // syncing_ is set while syncScrollBar writes to the bar, so those writes are never sent back
    // to the model.
    if (model_ == nullptr || syncing_) return;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: model_->scroll(HexKeyEditor::ScrollAction::LineDown); break;
      case QAbstractSlider::SliderSingleStepSub: model_->scroll(HexKeyEditor::ScrollAction::LineUp); break;
      case QAbstractSlider::SliderPageStepAdd: model_->scroll(HexKeyEditor::ScrollAction::PageDown); break;
      case QAbstractSlider::SliderPageStepSub: model_->scroll(HexKeyEditor::ScrollAction::PageUp); break;
      case QAbstractSlider::SliderMove:
        model_->scroll(HexKeyEditor::ScrollAction::ThumbTrack, scrollBar_->sliderPosition());
        break;
      default: return;
    }
    // The model owns the position; the slider must not move on its own.
    syncScrollBar();
    scrollBar_->setSliderPosition(model_->scrollBar().position);
    update();
  });
  // Lets the model ask for a repaint when its state changes outside these handlers.
  if (model_ != nullptr) model_->setRedrawHandler([this] { update(); });
}

QRect HexEditorWidget::clientRect() const {
  // The frame on every side, minus the scroll bar's width on the right; model coordinates are
  // relative to this rectangle's top left.
  return rect().adjusted(kFrame, kFrame, -kFrame - scrollBar_->sizeHint().width(), -kFrame);
}

QSize HexEditorWidget::sizeHint() const {
  const QFontMetrics metrics(font_);
  // 34 character cells wide plus both frames and the scroll bar.
  const int width = cellWidth(font_) * 34 + 2 * kFrame + scrollBar_->sizeHint().width();
  const int height = metrics.height() * preferredLines(model_) + 2 * kFrame;
  return {width, height};
}

void HexEditorWidget::measure() {
  // Runs only when the model reports it needs metrics, so repeated resizes and paints do not
  // remeasure.
  if (model_ == nullptr || !model_->needsMeasure()) return;
  const QFontMetrics metrics(font_);
  model_->setFontMetrics(cellWidth(font_), metrics.height());
}

void HexEditorWidget::syncScrollBar() {
  if (model_ == nullptr) {
    scrollBar_->setEnabled(false);
    return;
  }
  const HexKeyEditor::ScrollBar bar = model_->scrollBar();
  syncing_ = true;
  scrollBar_->setRange(bar.minimum, std::max(bar.minimum, bar.maximum - bar.pageSize + 1));
  scrollBar_->setPageStep(std::max(1, bar.pageSize));
  scrollBar_->setValue(bar.position);
  scrollBar_->setEnabled(bar.arrowsEnabled);
  syncing_ = false;
}

void HexEditorWidget::resizeEvent(QResizeEvent*) {
  const int barWidth = scrollBar_->sizeHint().width();
  scrollBar_->setGeometry(width() - barWidth - kFrame, kFrame, barWidth, height() - 2 * kFrame);
  if (model_ == nullptr) return;
  // Metrics must reach the model before the client size, since it lays lines out from both.
  measure();
  const QRect client = clientRect();
  model_->setClientSize(client.width(), client.height());
  syncScrollBar();
}

void HexEditorWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Mid));
  const QRect client = clientRect();
  // The field's colours follow the palette: a dark desktop gets a dark field.
  painter.fillRect(client, palette().color(QPalette::Base));
  if (model_ == nullptr) return;
  measure();
  const HexKeyEditor::PaintResult frame = model_->paint();
  painter.setClipRect(client);
  painter.setFont(font_);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  const int ascent = QFontMetrics(font_).ascent();
  // Each character in its own cell, as the model measures them: glyphs with
  // fractional advances must not push the rest.
  const int cell = model_->charWidth();
  const auto drawLines = [&](const std::vector<HexKeyEditor::TextLine>& lines) {
    for (const HexKeyEditor::TextLine& line : lines) {
      for (size_t k = 0; k < line.text.size(); ++k) {
        // Spaces are skipped: the field is already filled with the base colour.
        if (line.text[k] == ' ') continue;
        painter.drawText(client.left() + line.x + static_cast<int>(k) * cell, client.top() + line.y + ascent,
                         QString(QChar(static_cast<unsigned char>(line.text[k]))));
      }
    }
  };
  drawLines(frame.hexLines);
  drawLines(frame.characterLines);
  const HexKeyEditor::Caret caret = model_->caret();
  // The caret is painted only while the widget has focus, at least one pixel wide.
  if (caret.exists && caret.visible && hasFocus()) {
    painter.fillRect(client.left() + caret.x, client.top() + caret.y, std::max(1, caret.width), caret.height,
                     palette().color(QPalette::Text));
  }
  // Keeps the bar in step with the model's scroll state as it stands after painting.
  syncScrollBar();
}

void HexEditorWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (model_ != nullptr) model_->focusIn();
  update();
}

void HexEditorWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  if (model_ != nullptr) model_->focusOut();
  update();
}

void HexEditorWidget::mousePressEvent(QMouseEvent* event) {
  // Focus is taken even for clicks on the frame or scroll bar edge, though only clicks inside the
  // client area reach the model.
  setFocus(Qt::MouseFocusReason);
  if (model_ == nullptr) return;
  const QRect client = clientRect();
  const QPoint at = event->position().toPoint();
  if (!client.contains(at)) return;
  model_->mouseDown(at.x() - client.left(), at.y() - client.top());
  update();
}

void HexEditorWidget::keyPressEvent(QKeyEvent* event) {
  if (model_ == nullptr) {
    QWidget::keyPressEvent(event);
    return;
  }
  const HexKeyEditor::Key key = keyOf(event->key());
  if (key != HexKeyEditor::Key::Other) {
    // Control is passed separately so the model can give a held Control key its own meaning for
    // navigation.
    model_->keyDown(key, (event->modifiers() & Qt::ControlModifier) != 0);
  } else if (event->key() == Qt::Key_Backspace) {
    // The model clears the nibble or byte under the caret and steps back.
    model_->character('\b');
  } else {
    const QString text = event->text();
    // Tab, Escape and Enter belong to the dialog.
    if (text.size() != 1 || text[0].unicode() < 0x20 || text[0].unicode() > 0xFF) {
      QWidget::keyPressEvent(event);
      return;
    }
    model_->character(static_cast<unsigned char>(text[0].unicode()));
  }
  update();
}

void HexEditorWidget::wheelEvent(QWheelEvent* event) {
  if (model_ == nullptr) return;
  // One step per 120 units of wheel angle: 240 scrolls two lines up, -120 one line down, and
  // smaller touchpad deltas truncate to zero.
  const int steps = event->angleDelta().y() / 120;
  for (int i = 0; i < std::abs(steps); ++i) {
    model_->scroll(steps > 0 ? HexKeyEditor::ScrollAction::LineUp : HexKeyEditor::ScrollAction::LineDown);
  }
  update();
}

}  // namespace kv::ui
