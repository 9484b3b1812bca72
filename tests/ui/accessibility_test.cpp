// What a screen reader gets from the engine library's windows: a name for
// every control the keyboard reaches, taken from the caption the person
// sees, and a description of every window.

#include <stdlib.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "tests/ui/accessibility_check.h"
#include "tests/ui/engine_windows.h"
#include "tests/ui/ui_test_support.h"
#include "ui/accessible_names.h"

namespace {

// One control's texts as its accessibility interface gives them.
struct Spoken {
  QString name;
  QString description;
};

// The name and description of each named control of every window, by window
// and object name ("(window)" for the window itself), as the accessibility
// interfaces give them.
QMap<QString, QMap<QString, Spoken>> spokenTexts() {
  // The windows' fixture files live here only while the texts are gathered; the map holds plain
  // strings, so it outlives the folder.
  kv::test::ScratchFolder dir;
  QMap<QString, QMap<QString, Spoken>> texts;
  kv::test::visitEngineWindows(dir.dir(), [&texts](QWidget& window, const char* name) {
    // The window's entry is created on first use, so a window with no named control still appears,
    // with an empty map.
    auto& controls = texts[QString::fromLatin1(name)];
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    // The window goes first so that it takes the "(window)" entry; it too is left out if it has no
    // object name.
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
      // Widgets without an object name, or without an interface, could not be looked up by a row
      // and are left out.
      if (node == nullptr || widget->objectName().isEmpty()) continue;
      const QString id = widget == &window ? QStringLiteral("(window)") : widget->objectName();
      controls[id] = {node->text(QAccessible::Name), node->text(QAccessible::Description)};
    }
  });
  return texts;
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyControlHasANameAndEveryWindowADescription() {
    kv::test::ScratchFolder dir;
    QStringList faults;
    int windows = 0;
    // Each fault is prefixed with the window's name, for example "find_key: no name: QPushButton
    // '1016' (role N)".
    kv::test::visitEngineWindows(dir.dir(), [&](QWidget& window, const char* name) {
      ++windows;
      for (const QString& fault : kv::test::accessibilityFaults(window))
        faults << QString::fromLatin1(name) + ": " + fault;
    });
    // Without this, a walk that visited no window would pass with an empty fault list.
    QVERIFY(windows > 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }

  void namesAndDescriptionsAreTheShownTexts_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    // Controls are looked up by their numeric id, which is their object name; "(window)" picks the
    // window itself.
    QTest::newRow("passphrase") << "encrypt_passphrase"
                                << "1002"
                                << "Enter passphrase:"
                                << "";
    QTest::newRow("passphrase again") << "encrypt_passphrase"
                                      << "1003"
                                      << "Verify passphrase:"
                                      << "";
    QTest::newRow("passphrase dialog") << "encrypt_passphrase"
                                       << "(window)"
                                       << "Korvessan Encrypt with passphrase"
                                       << "File to encrypt; Enter passphrase; Verify passphrase";
    QTest::newRow("password") << "decrypt_passphrase"
                              << "1002"
                              << "Enter password:"
                              << "";
    QTest::newRow("key size in a spin box") << "encrypt_user_key"
                                            << "1080"
                                            << "Set key size in bytes:"
                                            << "";
    // A field with no caption beside it still has a name, here "Key".
    QTest::newRow("key editor without caption") << "encrypt_user_key"
                                                << "1041"
                                                << "Key"
                                                << "";
    QTest::newRow("vector editor") << "encrypt_user_key"
                                   << "1042"
                                   << "Initial vector 8 bytes:"
                                   << "";
    // The browse button is named by its own text; its description is the caption of the field it
    // serves.
    QTest::newRow("browse button") << "find_key"
                                   << "1016"
                                   << "..."
                                   << "Find key in directory:";
    QTest::newRow("rounds") << "preferences_general"
                            << "1076"
                            << "Number of wiping rounds"
                            << "";
    QTest::newRow("preferences") << "preferences_general"
                                 << "(window)"
                                 << "Preferences"
                                 << "Encryption; General";
    QTest::newRow("file bar") << "progress"
                              << "1000"
                              << "All files"
                              << "";
  }
  void namesAndDescriptionsAreTheShownTexts() {
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    // Static, so the windows are built once for all rows, not once per row.
    static const QMap<QString, QMap<QString, Spoken>> texts = spokenTexts();
    QVERIFY2(texts.contains(window), qPrintable(window));
    QVERIFY2(texts[window].contains(control), qPrintable(control));
    const Spoken spoken = texts[window][control];
    QCOMPARE(spoken.name, name);
    // An empty expected description means this row does not check it, not that it must be empty.
    if (!description.isEmpty()) QCOMPARE(spoken.description, description);
  }

  // Tab alone reaches every control that takes input, in every window: a
  // group of radio buttons is one stop (the arrows move within it), and a
  // box that only shows a value is none.
  void tabReachesEveryControl() {
    kv::test::ScratchFolder dir;
    QStringList faults;
    kv::test::visitEngineWindows(dir.dir(), [&](QWidget& window, const char* name) {
      // Shown and active, so that focus moves and key presses are delivered; a window that never
      // becomes active is reported and skipped.
      window.show();
      window.activateWindow();
      if (!QTest::qWaitForWindowActive(&window)) {
        faults << QString::fromLatin1(name) + ": never active";
        return;
      }
      // A window shown again keeps the focus where it was, perhaps on a page
      // now hidden: the walk starts at the first stop, as on opening.
      if (QWidget* focused = QApplication::focusWidget(); focused == nullptr || !focused->isVisible()) {
        // The focus chain loops back to the window; the first visible, enabled widget that accepts
        // Tab takes the focus.
        for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
          if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) != 0) {
            w->setFocus(Qt::TabFocusReason);
            break;
          }
        }
      }
      QList<QWidget*> wanted;
      // The wanted controls are those a click could focus, visible within the window and enabled;
      // read-only line edits only show a value and are left out.
      for (QWidget* widget : window.findChildren<QWidget*>()) {
        const auto* edit = qobject_cast<QLineEdit*>(widget);
        if (edit != nullptr && edit->isReadOnly()) continue;
        if (widget->isVisibleTo(&window) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::ClickFocus) != 0)
          wanted << widget;
      }
      QSet<QWidget*> reached;
      // Twice the count plus two lets the cycle go round at least once even when controls spend
      // extra stops; for example, 5 wanted controls get 12 presses.
      for (int press = 0; press < 2 * static_cast<int>(wanted.size()) + 2; ++press) {
        QWidget* focused = QApplication::focusWidget();
        // Each widget is recorded before the press, so the one where the walk starts counts too.
        if (focused != nullptr) reached.insert(focused);
        // With nothing focused, the key goes to the window, so the walk can still begin.
        QTest::keyClick(focused != nullptr ? focused : &window, Qt::Key_Tab);
      }
      for (QWidget* widget : wanted) {
        // A control that hands its focus to a part of it counts when the
        // part is reached; a radio button when one of its group is.
        const auto* radio = qobject_cast<QRadioButton*>(widget);
        // A control counts as reached if it was focused itself, if a reached widget is inside it,
        // if that widget is its focus proxy, or if it is that widget's focus proxy.
        const bool got =
            reached.contains(widget) || std::any_of(reached.begin(), reached.end(), [&](QWidget* w) {
              // Auto-exclusive radio buttons with the same parent are one Tab stop, so reaching
              // any of them reaches them all.
              const bool sameGroup = radio != nullptr && radio->autoExclusive() &&
                                     qobject_cast<QRadioButton*>(w) != nullptr &&
                                     w->parentWidget() == widget->parentWidget();
              return sameGroup || widget->isAncestorOf(w) || w->focusProxy() == widget ||
                     widget->focusProxy() == w;
            });
        // The fault names the control by its object name and class, which is enough to find it in
        // the window.
        if (!got)
          faults << QString::fromLatin1(name) + ": " + widget->objectName() + " (" +
                        widget->metaObject()->className() + ") is not reached by Tab";
      }
    });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }

  // Each row pairs a caption as written, with its & marks, and the text a screen reader should
  // say.
  void mnemonicMarksAreNotSpoken_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("mark") << "&Key ID:"
                          << "Key ID:";
    QTest::newRow("inside") << "Output &file:"
                            << "Output file:";
    // A doubled ampersand stands for a literal one and is kept as one.
    QTest::newRow("doubled") << "Save && close"
                             << "Save & close";
    QTest::newRow("none") << "Key"
                          << "Key";
  }
  void mnemonicMarksAreNotSpoken() {
    QFETCH(QString, caption);
    QFETCH(QString, spoken);
    QCOMPARE(kv::ui::spokenText(caption), spoken);
  }
};

int main(int argc, char** argv) {
  // Qt wants a private runtime folder; the tests get their own.
  char runtime[] = "/tmp/kvui-runtime-XXXXXX";
  // If mkdtemp fails, the variable is left as it was and the tests still run.
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  int result = 1;
  {
    // The application lives in its own block so that it is destroyed before the folder is removed.
    QApplication app(argc, argv);
    AccessibilityTest test;
    result = QTest::qExec(&test, argc, argv);
  }
  // Removal errors are ignored; the tests' result is what is returned.
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "accessibility_test.moc"
