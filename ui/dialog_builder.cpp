#include "ui/dialog_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/dialogs/dialog_model.h"
#include "ui/hex_editor_widget.h"
#include "ui/spin_edit.h"

namespace kv::ui {

namespace {

using K = ControlKind;

// Tells the model which control received the focus.
class FocusForwarder : public QObject {
 public:
  FocusForwarder(QObject* parent, DialogModel& model, std::function<void()> after)
      : QObject(parent), model_(model), after_(std::move(after)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      const QVariant id = watched->property("kvControlId");
      if (id.isValid()) {
        model_.focusReceived(id.toInt());
        after_();
      }
    }
    return false;
  }

 private:
  DialogModel& model_;
  std::function<void()> after_;
};

bool isEndButton(const ControlTemplate& c) {
  return c.kind == K::DefaultButton || c.id == IDOK || c.id == IDCANCEL;
}

class Builder {
 public:
  Builder(QWidget* container, DialogModel& model, ControlWidgets& controls, std::function<void()> after)
      : container_(container),
        model_(model),
        controls_(controls),
        after_(std::move(after)),
        focus_(new FocusForwarder(container, model, after_)),
        main_(new QVBoxLayout(container)),
        buttonRow_(new QHBoxLayout) {}

  void build(const DialogTemplate& t, bool withButtonRow) {
    const std::vector<ControlTemplate>& c = t.controls;
    size_t i = 0;
    while (i < c.size()) {
      const ControlTemplate& control = c[i];
      if (control.kind == K::GroupBox) {
        openGroup(control);
        ++i;
      } else if (control.kind == K::RadioButton || control.kind == K::CheckBox) {
        addChoice(control);
        ++i;
      } else if (isEndButton(control) || (endButtonsSeen_ && control.kind == K::PushButton)) {
        closeGroup();
        endButtonsSeen_ = true;
        QPushButton* button = makeButton(control);
        if (withButtonRow) buttonRow_->addWidget(button);
        ++i;
      } else {
        closeGroup();
        i = addRow(c, i);
      }
    }
    closeGroup();
    main_->addStretch(1);
    if (withButtonRow) {
      buttonRow_->insertStretch(0, 1);
      main_->addLayout(buttonRow_);
    } else {
      delete buttonRow_;
    }
  }

 private:
  void bind(int id, QWidget* widget) {
    if (id == 0) return;
    widget->setObjectName(QString::number(id));
    widget->setProperty("kvControlId", id);
    widget->installEventFilter(focus_);
    controls_.add(id, widget);
  }

  QLayout* current() { return groupLayout_ != nullptr ? static_cast<QLayout*>(groupLayout_) : main_; }

  void openGroup(const ControlTemplate& control) {
    closeGroup();
    auto* box = new QGroupBox(toQString(control.text), container_);
    bind(control.id, box);
    groupLayout_ = new QVBoxLayout(box);
    main_->addWidget(box);
    radioGroup_ = nullptr;
  }

  void closeGroup() {
    groupLayout_ = nullptr;
    radioGroup_ = nullptr;
  }

  void addChoice(const ControlTemplate& control) {
    QAbstractButton* button;
    if (control.kind == K::RadioButton) {
      auto* radio = new QRadioButton(toQString(control.text), container_);
      if (control.groupStart || radioGroup_ == nullptr) {
        radioGroup_ = new QButtonGroup(container_);
        radioGroup_->setExclusive(true);
      }
      radioGroup_->addButton(radio);
      button = radio;
    } else {
      button = new QCheckBox(toQString(control.text), container_);
    }
    bind(control.id, button);
    const int id = control.id;
    // clicked() is the person's action; programmatic changes do not call it.
    QObject::connect(button, &QAbstractButton::clicked, container_, [this, id] { forward(id); });
    current()->addWidget(button);
  }

  QPushButton* makeButton(const ControlTemplate& control) {
    auto* button = new QPushButton(toQString(control.text), container_);
    button->setAutoDefault(false);
    // A browse button ("...") is as narrow as its text allows.
    if (control.text.size() <= 3) {
      button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
    }
    if (control.kind == K::DefaultButton) button->setDefault(true);
    bind(control.id, button);
    const int id = control.id;
    QObject::connect(button, &QPushButton::clicked, container_, [this, id] { forward(id); });
    return button;
  }

  QLineEdit* makeEdit(const ControlTemplate& control) {
    auto* edit = new QLineEdit(container_);
    configureEdit(edit, control);
    return edit;
  }

  void configureEdit(QLineEdit* edit, const ControlTemplate& control) {
    bind(control.id, edit);
    edit->setReadOnly(control.readOnly);
    if (control.password) edit->setEchoMode(QLineEdit::Password);
    if (control.lengthLimit > 0) edit->setMaxLength(control.lengthLimit);
    if (control.digitsOnly) controls_.setDigitsOnly(control.id, true);
    edit->setProperty("kvLowerCase", control.lowerCase);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
      if (!edit->property("kvLowerCase").toBool()) return;
      const QString lower = text.toLower();
      if (lower == text) return;
      const int cursor = edit->cursorPosition();
      edit->setText(lower);
      edit->setCursorPosition(cursor);
    });
  }

  // A row: labels, then a field (an edit, a spin box, or a hex editor under
  // its label), then the push buttons that follow. Returns the next index.
  size_t addRow(const std::vector<ControlTemplate>& c, size_t i) {
    auto* row = new QHBoxLayout;
    bool hasField = false;
    // A caption and the value label after it share a row; a third label
    // starts the next one.
    int labels = 0;
    while (i < c.size() && c[i].kind == K::Label && labels < 2) {
      ++labels;
      auto* label = new QLabel(toQString(c[i].text), container_);
      label->setTextFormat(Qt::PlainText);
      bind(c[i].id, label);
      row->addWidget(label, c[i].text.empty() ? 1 : 0);
      ++i;
      if (i < c.size() && c[i].kind == K::HexEditor) break;
    }
    if (i < c.size() && c[i].kind == K::Edit) {
      const ControlTemplate& editControl = c[i];
      if (i + 1 < c.size() && c[i + 1].kind == K::Spin && c[i + 1].buddy == editControl.id) {
        const int spinId = c[i + 1].id;
        DialogModel& model = model_;
        auto* spin = new SpinEdit(
            container_,
            [&model, spinId](int position, int delta) { return model.spinChanging(spinId, position, delta); },
            after_);
        spin->setObjectName(QString::number(spinId));
        controls_.addSpin(spinId, spin);
        // The edit is the buddy: it keeps its own id and template flags.
        configureEdit(spin->edit(), editControl);
        row->addWidget(spin, 1);
        i += 2;
      } else {
        row->addWidget(makeEdit(editControl), 1);
        ++i;
      }
      hasField = true;
    } else if (i < c.size() && c[i].kind == K::HexEditor) {
      if (row->count() > 0) {
        main_->addLayout(row);
        row = new QHBoxLayout;
      }
      const int id = c[i].id;
      auto* editor = new HexEditorWidget(container_, model_.hexEditor(id));
      bind(id, editor);
      row->addWidget(editor, 1);
      ++i;
      hasField = true;
    }
    while (i < c.size() && c[i].kind == K::PushButton && !isEndButton(c[i])) {
      row->addWidget(makeButton(c[i]));
      ++i;
    }
    if (!hasField) row->addStretch(1);
    main_->addLayout(row);
    return i;
  }

  void forward(int id) {
    model_.buttonClicked(id);
    after_();
  }

  QWidget* container_;
  DialogModel& model_;
  ControlWidgets& controls_;
  std::function<void()> after_;
  FocusForwarder* focus_;
  QVBoxLayout* main_;
  QHBoxLayout* buttonRow_;
  QVBoxLayout* groupLayout_ = nullptr;
  QButtonGroup* radioGroup_ = nullptr;
  bool endButtonsSeen_ = false;
};

}  // namespace

void buildDialogControls(const DialogTemplate& dialogTemplate, QWidget* container, DialogModel& model,
                         ControlWidgets& controls, bool withButtonRow, std::function<void()> afterEvent) {
  // The builder lives as long as the container: its lambdas refer to it.
  auto* builder = new Builder(container, model, controls, std::move(afterEvent));
  QObject::connect(container, &QObject::destroyed, [builder] { delete builder; });
  builder->build(dialogTemplate, withButtonRow);
}

}  // namespace kv::ui
