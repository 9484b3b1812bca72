#include "ui/dialog_builder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/dialogs/dialog_model.h"
#include "ui/accessible_names.h"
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

bool isButton(const ControlTemplate& c) { return c.kind == K::PushButton || c.kind == K::DefaultButton; }

// Stretches to fill a row's width.
bool isField(const ControlTemplate& c) {
  return c.kind == K::Edit || c.kind == K::Spin || c.kind == K::HexEditor ||
         (c.kind == K::Label && c.text.empty());
}

using Row = std::vector<const ControlTemplate*>;

std::vector<Row> rowsOf(const DialogTemplate& t) {
  std::vector<Row> rows;
  for (const ControlTemplate& c : t.controls) {
    if (!c.sameRow || rows.empty()) rows.emplace_back();
    rows.back().push_back(&c);
  }
  return rows;
}

class Builder {
 public:
  Builder(QWidget* container, DialogModel& model, ControlWidgets& controls, std::function<void()> after)
      : container_(container),
        model_(model),
        controls_(controls),
        after_(std::move(after)),
        focus_(new FocusForwarder(container, model, after_)),
        main_(new QVBoxLayout(container)) {}

  void build(const DialogTemplate& t) {
    bool buttonRowSeen = false;
    for (const Row& row : rowsOf(t)) {
      const ControlTemplate& first = *row.front();
      if (first.kind == K::GroupBox) {
        openGroup(first);
        continue;
      }
      if (!first.inGroupBox && groupLayout_ != nullptr) closeGroup();
      if (std::any_of(row.begin(), row.end(), [](const auto* c) { return c->kind == K::DefaultButton; })) {
        // The row with the default button is the dialog's own button row:
        // at the bottom, on the right.
        main_->addStretch(1);
        addPlainRow(row);
        buttonRowSeen = true;
      } else if (first.kind == K::Label && first.labelFor != 0 && row.size() > 1) {
        addFormRow(row);
      } else {
        addPlainRow(row);
      }
    }
    closeGroup();
    if (!buttonRowSeen) main_->addStretch(1);
    for (const auto& [label, target] : buddies_) {
      QWidget* widget = controls_.widget(target);
      if (widget == nullptr) continue;
      label->setBuddy(widget);
      nameAfterCaption(widget, label->text());
      captions_ << label->text();
    }
    // The key's editor stands under the key size, with no caption of its
    // own: a screen reader still needs a word for it.
    for (HexEditorWidget* editor : hexEditors_) {
      if (editor->accessibleName().isEmpty()) editor->setAccessibleName(QStringLiteral("Key"));
    }
    const QString description = describeFields(captions_);
    container_->setAccessibleDescription(description.isEmpty() ? describeFields({toQString(t.caption)})
                                                               : description);
  }

 private:
  void bind(int id, QWidget* widget) {
    if (id == 0) return;
    widget->setObjectName(QString::number(id));
    widget->setProperty("kvControlId", id);
    widget->installEventFilter(focus_);
    controls_.add(id, widget);
  }

  QBoxLayout* current() { return groupLayout_ != nullptr ? groupLayout_ : main_; }

  void openGroup(const ControlTemplate& control) {
    closeGroup();
    auto* box = new QGroupBox(toQString(control.text), container_);
    bind(control.id, box);
    groupLayout_ = new QVBoxLayout(box);
    main_->addWidget(box);
  }

  void closeGroup() {
    groupLayout_ = nullptr;
    radioGroup_ = nullptr;
    grid_ = nullptr;
  }

  // Labels, edits and spin boxes of rows that follow one another line up in
  // a grid: caption, field, then the row's buttons.
  void addFormRow(const Row& row) {
    if (grid_ == nullptr) {
      grid_ = new QGridLayout;
      grid_->setColumnStretch(1, 1);
      current()->addLayout(grid_);
    }
    const int line = grid_->rowCount();
    int column = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      QWidget* widget = makeWidget(row, i);
      if (widget == nullptr) continue;
      // A row's buttons ("...", "New ID") act on its field: say which.
      if (isButton(*row[i])) widget->setAccessibleDescription(spokenText(toQString(row.front()->text)));
      grid_->addWidget(widget, line, column++);
    }
  }

  void addPlainRow(const Row& row) {
    grid_ = nullptr;
    auto* line = new QHBoxLayout;
    bool hasField = false;
    for (size_t i = 0; i < row.size(); ++i) {
      QWidget* widget = makeWidget(row, i);
      if (widget == nullptr) continue;
      const bool field = isField(*row[i]);
      hasField = hasField || field;
      line->addWidget(widget, field ? 1 : 0);
    }
    if (!hasField) {
      const bool onlyButtons =
          std::all_of(row.begin(), row.end(), [](const auto* c) { return isButton(*c); });
      if (onlyButtons) {
        line->insertStretch(0, 1);
      } else {
        line->addStretch(1);
      }
    }
    current()->addLayout(line);
  }

  // The widget of row[i]; nullptr for a spin, which its buddy edit's widget
  // already includes.
  QWidget* makeWidget(const Row& row, size_t i) {
    const ControlTemplate& c = *row[i];
    switch (c.kind) {
      case K::Label: return makeLabel(c);
      case K::Edit: {
        if (i + 1 < row.size() && row[i + 1]->kind == K::Spin && row[i + 1]->buddy == c.id) {
          return makeSpinEdit(*row[i + 1], &c);
        }
        auto* edit = new QLineEdit(container_);
        configureEdit(edit, c);
        return edit;
      }
      case K::Spin:
        if (i > 0 && row[i - 1]->id == c.buddy) return nullptr;
        return makeSpinEdit(c, nullptr);
      case K::CheckBox:
      case K::RadioButton: return makeChoice(c);
      case K::PushButton:
      case K::DefaultButton: return makeButton(c);
      case K::GroupBox: return nullptr;  // always a row of its own
      case K::HexEditor: {
        auto* editor = new HexEditorWidget(container_, model_.hexEditor(c.id));
        bind(c.id, editor);
        hexEditors_.push_back(editor);
        return editor;
      }
    }
    return nullptr;
  }

  QLabel* makeLabel(const ControlTemplate& c) {
    auto* label = new QLabel(toQString(c.text), container_);
    label->setTextFormat(Qt::PlainText);
    if (c.text.empty() && c.lengthLimit > 0) {
      // A value label holds room for its longest value from the start (as
      // many of the widest hexadecimal digit: key IDs), and the texts it is
      // given never widen the dialog.
      const QFontMetrics metrics = label->fontMetrics();
      int widest = 0;
      for (const QChar digit : QStringLiteral("0123456789ABCDEFabcdef")) {
        widest = std::max(widest, metrics.horizontalAdvance(digit));
      }
      label->setMinimumWidth(widest * c.lengthLimit);
      label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    }
    bind(c.id, label);
    if (c.labelFor != 0 && c.labelFor != c.id) buddies_.emplace_back(label, c.labelFor);
    return label;
  }

  QAbstractButton* makeChoice(const ControlTemplate& control) {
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
    return button;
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

  // One spin box answering to both ids: the spin's for the arrows, the
  // buddy's (with its template flags) for the edit.
  SpinEdit* makeSpinEdit(const ControlTemplate& spinControl, const ControlTemplate* buddy) {
    const int spinId = spinControl.id;
    DialogModel& model = model_;
    auto* spin = new SpinEdit(
        container_,
        [&model, spinId](int position, int delta) { return model.spinChanging(spinId, position, delta); },
        after_);
    spin->setObjectName(QString::number(spinId));
    controls_.addSpin(spinId, spin);
    if (buddy != nullptr) configureEdit(spin->edit(), *buddy);
    return spin;
  }

  void configureEdit(QLineEdit* edit, const ControlTemplate& control) {
    bind(control.id, edit);
    // Only what the person types: texts the dialog sets are not edits.
    QObject::connect(edit, &QLineEdit::textEdited, container_, [this, id = control.id] {
      model_.textEdited(id);
      after_();
    });
    controls_.setReadOnly(control.id, control.readOnly);
    if (control.password) edit->setEchoMode(QLineEdit::Password);
    if (control.lengthLimit > 0) edit->setMaxLength(control.lengthLimit);
    if (control.digitsOnly) controls_.setDigitsOnly(control.id, true);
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
  QVBoxLayout* groupLayout_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QButtonGroup* radioGroup_ = nullptr;
  std::vector<std::pair<QLabel*, int>> buddies_;
  std::vector<HexEditorWidget*> hexEditors_;
  QStringList captions_;
};

}  // namespace

void buildDialogControls(const DialogTemplate& dialogTemplate, QWidget* container, DialogModel& model,
                         ControlWidgets& controls, std::function<void()> afterEvent) {
  // The builder lives as long as the container: its lambdas refer to it.
  auto* builder = new Builder(container, model, controls, std::move(afterEvent));
  QObject::connect(container, &QObject::destroyed, [builder] { delete builder; });
  builder->build(dialogTemplate);
}

}  // namespace kv::ui
