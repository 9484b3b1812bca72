// A test fixture for callers without Qt of their own: loaded before the
// engine library (or preloaded into a program), it answers the engine's message boxes the way a person
// would. It hooks in when the engine creates the application, through Qt's
// startup functions, and clicks the button the caller chose on every modal
// message box shown from then on.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QMessageBox::StandardButton chosen = QMessageBox::NoButton;
std::string lastText;
int answered = 0;
bool started = false;

QMessageBox::StandardButton buttonNamed(const char* name) {
  const struct {
    const char* name;
    QMessageBox::StandardButton button;
  } buttons[] = {{"Yes", QMessageBox::Yes}, {"No", QMessageBox::No}, {"Ok", QMessageBox::Ok}};
  for (const auto& each : buttons) {
    if (name != nullptr && std::string(name) == each.name) return each.button;
  }
  return QMessageBox::NoButton;
}

void answerShownBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || box->objectName() != "messageBox" || !box->isVisible() || !box->isModal()) continue;
    lastText = box->text().toStdString();
    ++answered;
    // A program started by a test reports each box it answered here.
    if (const char* log = std::getenv("KV_SCRIPTED_ANSWER_LOG")) {
      if (std::FILE* file = std::fopen(log, "a")) {
        std::fprintf(file, "%s\n", lastText.c_str());
        std::fclose(file);
      }
    }
    QAbstractButton* button = box->button(chosen);
    // A box without the chosen button is answered with its first one; the
    // caller sees that in the text it checks.
    if (button == nullptr) button = box->buttons().first();
    button->click();
    return;
  }
}

void startAnswering() {
  started = true;
  // A program that cannot call ScriptedAnswer (one started with this
  // fixture preloaded) chooses through the environment.
  if (const char* button = std::getenv("KV_SCRIPTED_ANSWER")) chosen = buttonNamed(button);
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, &answerShownBox);
  timer->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startAnswering)

extern "C" {

// The button ("Yes", "No" or "Ok") that answers the following message
// boxes; 0 for an unknown name.
__attribute__((visibility("default"))) int ScriptedAnswer(const char* button) {
  chosen = buttonNamed(button);
  return chosen == QMessageBox::NoButton ? 0 : 1;
}

// How many boxes were answered, and the text of the last one.
__attribute__((visibility("default"))) int ScriptedAnsweredCount(void) { return answered; }
__attribute__((visibility("default"))) const char* ScriptedLastText(void) { return lastText.c_str(); }
// 1 once the application exists and the answering runs.
__attribute__((visibility("default"))) int ScriptedStarted(void) { return started ? 1 : 0; }
}
