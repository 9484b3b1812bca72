// The engine library's windows through real widgets: Proc with its dialogs,
// message boxes, file dialogs and progress window on the offscreen platform.

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/dialogs/dialog_templates.h"
#include "engine/dialogs/hex_key_editor.h"
#include "engine/dialogs/passphrase_dialogs.h"
#include "engine/dialogs/user_key_dialogs.h"
#include "engine/job/job_settings.h"
#include "engine/job/key_material.h"
#include "engine/settings/settings.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dialog_view.h"
#include "ui/hex_editor_widget.h"
#include "ui/proc.h"
#include "ui/qt_host.h"
#include "ui/spin_edit.h"

using kv::test::clickControl;
using kv::test::exists;
using kv::test::readWhole;
using kv::test::typeInto;
using kv::test::whenModalShown;
using kv::test::writeWhole;

namespace {

int runProc(const std::vector<std::string>& files, int op) {
  std::vector<const char*> list;
  for (const std::string& file : files) list.push_back(file.c_str());
  list.push_back(nullptr);
  return Proc(list.data(), op, 0);
}

// Answers the next message box with `button` and keeps its text.
void answerMessageBox(QString* text, QMessageBox::StandardButton button, bool* ran = nullptr) {
  whenModalShown(
      "messageBox",
      [text, button](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (text != nullptr) *text = box->text();
        QAbstractButton* answer = box->button(button);
        // A box without that button is the wrong box: close it and let the
        // caller's comparison of the text fail.
        if (answer == nullptr) answer = box->buttons().first();
        answer->click();
      },
      ran);
}

// What of `window`'s title a title bar would cut: empty when the window is
// as wide as its title and the title bar's buttons need.
QString titleCut(const QWidget* window) {
  const int needed = QFontMetrics(kv::ui::titleBarFont()).horizontalAdvance(window->windowTitle()) +
                     kv::ui::kTitleBarButtonsAllowance;
  if (window->width() >= needed) return {};
  return QString("%1: %2 wide, %3 needed").arg(window->windowTitle()).arg(window->width()).arg(needed);
}

// The user-key encryption dialog for one file, built and shown through the
// real host; `mode` is the job's method setting.
struct ShownUserKeyDialog {
  explicit ShownUserKeyDialog(int mode)
      : job(mode), model(0, &keys, &job, dir.path("report.txt"), 1), view(model, nullptr) {
    view.prepare(host);
    view.show();
  }
  kv::test::ScratchFolder dir;
  kv::KeyMaterial keys;
  kv::JobSettings job;
  kv::EncryptUserKeyDialog model;
  kv::ui::QtHost host;
  kv::ui::DialogView view;
};

}  // namespace

class ProcWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() {
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
  }

  void encryptAndDecryptTwoFilesWithAPassphrase() {
    kv::test::ScratchFolder dir;
    const std::string a = dir.path("alpha.txt"), b = dir.path("beta.txt");
    writeWhole(a, "first file's bytes\n");
    writeWhole(b, std::string(70000, 'b'));

    bool shown = false;
    whenModalShown(
        "dialog140",
        [](QWidget* dialog) {
          typeInto(dialog, 1002, "correct horse");
          typeInto(dialog, 1003, "correct horse");
          clickControl(dialog, 1);
        },
        &shown);
    QCOMPARE(runProc({a, b}, 0), 0);
    QVERIFY(shown);
    QVERIFY(exists(dir.path("alpha.kvp")));
    QVERIFY(exists(dir.path("beta.kvp")));

    ::unlink(a.c_str());
    ::unlink(b.c_str());
    whenModalShown("dialog142", [](QWidget* dialog) {
      typeInto(dialog, 1002, "correct horse");
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({dir.path("alpha.kvp"), dir.path("beta.kvp")}, 1), 0);
    QCOMPARE(readWhole(a), std::string("first file's bytes\n"));
    QCOMPARE(readWhole(b), std::string(70000, 'b'));
  }

  // Enter alone on the wipe question answers No: the files stay. The box
  // names them and warns.
  void enterOnTheWipeQuestionKeepsTheFiles() {
    kv::test::ScratchFolder dir;
    const std::string a = dir.path("keep.txt");
    writeWhole(a, "still here\n");
    QString text;
    bool shown = false;
    whenModalShown(
        "messageBox",
        [&text](QWidget* widget) {
          auto* box = qobject_cast<QMessageBox*>(widget);
          text = box->text();
          QCOMPARE(box->icon(), QMessageBox::Warning);
          QTest::keyClick(box, Qt::Key_Return);
        },
        &shown);
    QCOMPARE(runProc({a}, 4), 2);
    QVERIFY(shown);
    QVERIFY(text.contains("keep.txt"));
    QVERIFY(text.contains("cannot be recovered"));
    QCOMPARE(readWhole(a), std::string("still here\n"));
  }

  // A second command while an encryption runs (here a wipe of the same
  // file, from the run's own event loop, as a click on the window would
  // come) is refused with a message; the file and its output are intact.
  void aSecondOperationDuringARunIsRefused() {
    kv::test::ScratchFolder dir;
    const std::string a = dir.path("busy.txt");
    writeWhole(a, std::string(300000, 'q'));
    int nested = -1;
    QString refusal;
    whenModalShown("dialog140", [&](QWidget* dialog) {
      typeInto(dialog, 1002, "pw");
      typeInto(dialog, 1003, "pw");
      // Fires at the run's first look at the event queue.
      QTimer::singleShot(0, [&] {
        answerMessageBox(&refusal, QMessageBox::Ok);
        nested = runProc({a}, 4);
      });
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({a}, 0), 0);
    QCOMPARE(nested, 2);
    QVERIFY(refusal.contains("Another operation is running"));
    QCOMPARE(readWhole(a), std::string(300000, 'q'));
    QVERIFY(exists(dir.path("busy.kvp")));
  }

  void failedFileAsksWhetherToContinue() {
    kv::test::ScratchFolder dir;
    const std::string b = dir.path("beta.txt"), g = dir.path("gamma.txt");
    writeWhole(b, std::string(5000, 'b'));
    writeWhole(g, std::string(300, 'g'));
    whenModalShown("dialog140", [](QWidget* dialog) {
      typeInto(dialog, 1002, "pw");
      typeInto(dialog, 1003, "pw");
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({b, g}, 0), 0);
    ::unlink(b.c_str());
    ::unlink(g.c_str());
    // Too short to be an encrypted file: the worker fails it and the loop
    // asks whether to go on with the next one.
    writeWhole(dir.path("alpha.kvp"), std::string("\x02\x00\x00", 3));

    QString question;
    whenModalShown("dialog142", [&question](QWidget* dialog) {
      typeInto(dialog, 1002, "pw");
      answerMessageBox(&question, QMessageBox::Yes);
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({dir.path("gamma.kvp"), dir.path("alpha.kvp"), dir.path("beta.kvp")}, 1), 0);
    QVERIFY2(question.endsWith("Continue?"), qPrintable(question));
    QVERIFY(question.contains("alpha.kvp"));
    // The reason is told under the name.
    QVERIFY2(question.contains("It is not an encrypted file, or it is damaged."), qPrintable(question));
    QCOMPARE(readWhole(b), std::string(5000, 'b'));
    QCOMPARE(readWhole(g), std::string(300, 'g'));

    // The last file's failure is told with OK alone: nothing is left to go on with.
    ::unlink(b.c_str());
    QString told;
    QMessageBox::StandardButtons buttons;
    whenModalShown("dialog142", [&](QWidget* dialog) {
      typeInto(dialog, 1002, "pw");
      whenModalShown("messageBox", [&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        told = box->text();
        buttons = box->standardButtons();
        box->buttons().first()->click();
      });
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({dir.path("beta.kvp"), dir.path("alpha.kvp")}, 1), 0);
    QVERIFY2(!told.contains("Continue?") && told.contains("alpha.kvp"), qPrintable(told));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(readWhole(b), std::string(5000, 'b'));
  }

  // A wrong passphrase is told, and the passphrase dialog comes again;
  // Cancel there ends the run with nothing written.
  void aWrongPassphraseIsToldThenAskedForAgain() {
    kv::test::ScratchFolder dir;
    const std::string a = dir.path("letter.txt");
    writeWhole(a, "dear reader\n");
    whenModalShown("dialog140", [](QWidget* dialog) {
      typeInto(dialog, 1002, "right");
      typeInto(dialog, 1003, "right");
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({a}, 0), 0);
    ::unlink(a.c_str());
    QString told;
    int asked = 0;
    whenModalShown("dialog142", [&](QWidget* dialog) {
      ++asked;
      typeInto(dialog, 1002, "wrong");
      answerMessageBox(&told, QMessageBox::Ok);
      whenModalShown("dialog142", [&](QWidget* again) {
        ++asked;
        clickControl(again, 2);
      });
      clickControl(dialog, 1);
    });
    runProc({dir.path("letter.kvp")}, 1);
    QVERIFY2(told.contains("Invalid password."), qPrintable(told));
    QCOMPARE(asked, 2);
    QVERIFY(!exists(a));
    QVERIFY(exists(dir.path("letter.kvp")));
  }

  // Decrypting what cannot be decrypted names the file and why, before any
  // passphrase is asked for.
  void aFileThatCannotBeDecryptedIsNamedWithItsReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "gone.kvp"
                             << "No such file or directory";
    QTest::newRow("a named pipe") << "pipe.kvp"
                                  << "not a regular file";
    QTest::newRow("not encrypted") << "plain.kvp"
                                   << "not an encrypted file";
  }
  void aFileThatCannotBeDecryptedIsNamedWithItsReason() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    kv::test::ScratchFolder dir;
    QVERIFY(::mkfifo(dir.path("pipe.kvp").c_str(), 0600) == 0);
    writeWhole(dir.path("plain.kvp"), "just some text, long enough to hold a header and more\n");
    // A passphrase dialog, should one open, is cancelled and counted; the
    // watch ends with the test.
    bool asked = false;
    QTimer passphraseWatch;
    QObject::connect(&passphraseWatch, &QTimer::timeout, [&asked] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "dialog142" && widget->isVisible()) {
          asked = true;
          clickControl(widget, 2);
        }
      }
    });
    passphraseWatch.start(10);
    QString told;
    answerMessageBox(&told, QMessageBox::Ok);
    runProc({dir.path(name.toStdString())}, 1);
    QVERIFY2(told.contains(name) && told.contains(reason, Qt::CaseInsensitive), qPrintable(told));
    QVERIFY(!asked);
  }

  // Cancel during a wipe leaves the file partly overwritten: the window
  // says which file.
  void aCancelledWipeNamesTheFileLeftPartlyOverwritten() {
    kv::test::ScratchFolder dir;
    const std::string big = dir.path("old-ledger.bin");
    writeWhole(big, std::string(size_t{96} << 20, 'L'));
    QString told;
    whenModalShown("messageBox", [&](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      kv::test::whenShown(
          "progressWindow",
          [](QWidget* window) {
            auto* bar = window->findChild<QProgressBar*>("1001");
            return bar != nullptr && bar->value() >= 1;
          },
          [&](QWidget* window) {
            answerMessageBox(&told, QMessageBox::Ok);
            clickControl(window, 2);
          });
      box->button(QMessageBox::Yes)->click();
    });
    runProc({big}, 4);
    QVERIFY2(told.contains("old-ledger.bin") && told.contains("partly overwritten"), qPrintable(told));
    QVERIFY(exists(big));
  }

  // The library's windows speak through their boxes only: a whole round of
  // encryption, a refused passphrase, a failed file and a wipe write
  // nothing to standard output (a program that pipes its own output stays
  // clean).
  void nothingIsWrittenToStandardOutput() {
    kv::test::ScratchFolder dir;
    const std::string a = dir.path("quiet.txt");
    writeWhole(a, std::string(4000, 'q'));
    writeWhole(dir.path("bad.kvp"), std::string(40, 'x'));
    const std::string captured = dir.path("stdout.txt");
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int into = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(saved >= 0 && into >= 0);
    ::dup2(into, STDOUT_FILENO);
    ::close(into);
    // The test's own log goes to standard output too: its messages wait.
    const QtMessageHandler testLog =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    whenModalShown("dialog140", [](QWidget* dialog) {
      typeInto(dialog, 1002, "pw");
      typeInto(dialog, 1003, "pw");
      clickControl(dialog, 1);
    });
    const int encrypted = runProc({a}, 0);
    whenModalShown("dialog142", [](QWidget* dialog) {
      typeInto(dialog, 1002, "not it");
      answerMessageBox(nullptr, QMessageBox::Ok);
      whenModalShown("dialog142", [](QWidget* again) { clickControl(again, 2); });
      clickControl(dialog, 1);
    });
    runProc({dir.path("quiet.kvp")}, 1);
    answerMessageBox(nullptr, QMessageBox::Ok);
    runProc({dir.path("bad.kvp")}, 1);
    answerMessageBox(nullptr, QMessageBox::Yes);
    const int wiped = runProc({a}, 4);

    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    qInstallMessageHandler(testLog);
    QCOMPARE(encrypted, 0);
    QCOMPARE(wiped, 0);
    QVERIFY(!exists(a));
    QCOMPARE(readWhole(captured), std::string());
  }

  // On a fresh store: the General page writes into the settings key only if
  // the Encryption page's OK created it first.
  void preferencesRefuseAnInvalidPageAndSaveOnOk() {
    kv::test::ScratchFolder dir;
    QString refusal;
    int tabAfterRefusal = -1;
    QString sheetTitleCut = "not shown";
    whenModalShown("propertySheet", [&](QWidget* sheet) {
      sheetTitleCut = titleCut(sheet);
      auto* tabs = sheet->findChild<QTabWidget*>("pages");
      clickControl(sheet, 1014);  // GOST
      tabs->setCurrentIndex(1);
      auto* rounds = sheet->findChild<QLineEdit*>("1076");
      rounds->setFocus();
      rounds->selectAll();
      QTest::keyClick(rounds, Qt::Key_Backspace);
      answerMessageBox(&refusal, QMessageBox::Ok);
      tabs->setCurrentIndex(0);
      tabAfterRefusal = tabs->currentIndex();
      typeInto(sheet, 1076, "7");
      clickControl(sheet, 1006);  // Don't compress
      clickControl(sheet, 1);
    });
    QCOMPARE(runProc({}, 5), 0);
    QCOMPARE(sheetTitleCut, QString());
    QCOMPARE(refusal, QString("Enter integer between 1 and 99"));
    QCOMPARE(tabAfterRefusal, 1);
    kv::JobSettings stored(0);
    kv::ReadMethodSetting(stored);
    QCOMPARE(int(stored.method), 10);  // GOST, Cipher Block Chaining
    QCOMPARE(kv::ReadWipeRounds(), 7);
    QCOMPARE(kv::ReadKeyGenerationRounds(), 200);
    QCOMPARE(int(kv::ReadCompressSetting()), 0);
    QCOMPARE(int(kv::ReadObscureSetting()), 1);
  }

  void userKeyIsGeneratedSavedAndFoundAgain() {
    kv::test::ScratchFolder dir;
    const std::string a = dir.path("plans.txt");
    writeWhole(a, std::string(3000, 'p'));
    ::mkdir(dir.path("keys").c_str(), 0700);
    const std::string keyFile = dir.path("keys/mine.kvk");
    bool saved = false;
    bool desktopDialogAllowed = false;
    whenModalShown("dialog143", [&](QWidget* dialog) {
      clickControl(dialog, 1056);  // Generate
      whenModalShown(
          "saveFileDialog",
          [keyFile, &desktopDialogAllowed](QWidget* widget) {
            auto* files = qobject_cast<QFileDialog*>(widget);
            // Only this program's attribute keeps the desktop's dialog away.
            desktopDialogAllowed = !files->testOption(QFileDialog::DontUseNativeDialog);
            files->selectFile(QString::fromStdString(keyFile));
            QMetaObject::invokeMethod(files, "accept");
          },
          &saved);
      clickControl(dialog, 1060);  // Save...
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({a}, 2), 0);
    QVERIFY(saved);
    QVERIFY(desktopDialogAllowed);
    QVERIFY(exists(keyFile));
    QVERIFY(exists(dir.path("plans.kvp")));
    ::unlink(a.c_str());

    bool found = false;
    whenModalShown("dialog144", [&](QWidget* dialog) {
      whenModalShown(
          "dialog150",
          [&dir](QWidget* finder) {
            typeInto(finder, 1017, QString::fromStdString(dir.path("keys")));
            clickControl(finder, 1);
          },
          &found);
      clickControl(dialog, 1013);  // Find...
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({dir.path("plans.kvp")}, 3), 0);
    QVERIFY(found);
    QCOMPARE(readWhole(a), std::string(3000, 'p'));
  }

  void mismatchedVerifyKeepsTheDialogOpen() {
    kv::test::ScratchFolder dir;
    const std::string a = dir.path("alpha.txt");
    writeWhole(a, "text");
    QString message;
    bool stillOpen = false;
    whenModalShown("dialog140", [&](QWidget* dialog) {
      typeInto(dialog, 1002, "one passphrase");
      typeInto(dialog, 1003, "another passphrase");
      answerMessageBox(&message, QMessageBox::Ok);
      clickControl(dialog, 1);  // returns once the message box is answered
      stillOpen = dialog->isVisible();
      clickControl(dialog, 2);
    });
    QCOMPARE(runProc({a}, 0), 2);
    QCOMPARE(message, QString("Wrong verify passphrase. Try again."));
    QVERIFY(stillOpen);
    QVERIFY(!exists(dir.path("alpha.kvp")));
  }

  void cancelInEveryDialogWritesNothing() {
    kv::test::ScratchFolder dir;
    const std::string plain = dir.path("plain.bin");
    // Byte 1 even, and long enough for a header: the first-file check takes
    // it for a passphrase file.
    const std::string content = std::string("\x02\x00", 2) + std::string(38, 'x');
    writeWhole(plain, content);
    const struct {
      int op;
      const char* dialog;
    } cases[] = {{0, "dialog140"}, {1, "dialog142"}, {2, "dialog143"}, {3, "dialog144"}};
    for (const auto& c : cases) {
      bool shown = false;
      whenModalShown(
          c.dialog, [](QWidget* dialog) { clickControl(dialog, 2); }, &shown);
      QCOMPARE(runProc({plain}, c.op), 2);
      QVERIFY2(shown, c.dialog);
    }
    // Escape is Cancel too.
    whenModalShown("dialog140", [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QCOMPARE(runProc({plain}, 0), 2);
    // The wipe's question answered No.
    QString question;
    answerMessageBox(&question, QMessageBox::No);
    QCOMPARE(runProc({plain}, 4), 2);
    QCOMPARE(
        question,
        QString(
            "Are you sure you want to wipe 1 file(s)?\n\n    plain.bin\n\nWiped files cannot be recovered."));
    QCOMPARE(readWhole(plain), content);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.dir()), {}), 2);  // plain.bin, config
  }

  void workerAsksForANewNameOnTheUiThread() {
    kv::test::ScratchFolder dir;
    const std::string a = dir.path("alpha.txt");
    writeWhole(a, "source");
    writeWhole(dir.path("alpha.kvp"), "an older file");
    const std::string chosen = dir.path("chosen.kvp");
    bool asked = false;
    whenModalShown("dialog140", [&](QWidget* dialog) {
      typeInto(dialog, 1002, "pw");
      typeInto(dialog, 1003, "pw");
      // The worker asks while the UI thread waits in the file loop.
      whenModalShown(
          "saveFileDialog",
          [chosen](QWidget* widget) {
            auto* files = qobject_cast<QFileDialog*>(widget);
            files->selectFile(QString::fromStdString(chosen));
            QMetaObject::invokeMethod(files, "accept");
          },
          &asked);
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({a}, 0), 0);
    QVERIFY(asked);
    QVERIFY(exists(chosen));
    QCOMPARE(readWhole(dir.path("alpha.kvp")), std::string("an older file"));
  }

  // The dialog for another name says why it is asked; cancelling it tells
  // that the file was skipped.
  void aCancelledNewNameSaysTheFileWasSkipped() {
    kv::test::ScratchFolder dir;
    const std::string a = dir.path("alpha.txt");
    writeWhole(a, "source");
    writeWhole(dir.path("alpha.kvp"), "an older file");
    QString title;
    QString told;
    whenModalShown("dialog140", [&](QWidget* dialog) {
      typeInto(dialog, 1002, "pw");
      typeInto(dialog, 1003, "pw");
      whenModalShown("saveFileDialog", [&](QWidget* widget) {
        title = widget->windowTitle();
        answerMessageBox(&told, QMessageBox::Ok);
        QMetaObject::invokeMethod(widget, "reject");
      });
      clickControl(dialog, 1);
    });
    QCOMPARE(runProc({a}, 0), 0);
    QVERIFY2(title.startsWith("alpha.kvp already exists"), qPrintable(title));
    QVERIFY2(told.contains("skipped") && told.contains(QString::fromStdString(a)), qPrintable(told));
    QCOMPARE(readWhole(dir.path("alpha.kvp")), std::string("an older file"));
    QCOMPARE(readWhole(a), std::string("source"));
  }

  void cancelStopsALongJobWithNothingLeft() {
    kv::test::ScratchFolder dir;
    const std::string big = dir.path("big.bin");
    // Bytes that do not compress, so the whole time goes to the cipher.
    std::string bytes(64u << 20, '\0');
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (char& byte : bytes) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      byte = static_cast<char>(state >> 56);
    }
    writeWhole(big, bytes);
    int percentSeen = -1;
    int allFilesSeen = -1, allFilesMaximum = -1;
    QString progressTitleCut = "not shown";
    whenModalShown("dialog140", [&](QWidget* dialog) {
      typeInto(dialog, 1002, "pw");
      typeInto(dialog, 1003, "pw");
      kv::test::whenShown(
          "progressWindow",
          [](QWidget* window) {
            auto* bar = window->findChild<QProgressBar*>("1001");
            return bar != nullptr && bar->value() >= 5;
          },
          [&](QWidget* window) {
            percentSeen = window->findChild<QProgressBar*>("1001")->value();
            progressTitleCut = titleCut(window);
            // The whole run's bar follows its bytes: one file, so the same share.
            allFilesSeen = window->findChild<QProgressBar*>("1000")->value();
            allFilesMaximum = window->findChild<QProgressBar*>("1000")->maximum();
            clickControl(window, 2);
          });
      clickControl(dialog, 1);
    });
    // The UI thread keeps dispatching events while the worker runs.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    QCOMPARE(runProc({big}, 0), 0);
    ticker.stop();
    QVERIFY(percentSeen >= 5);
    QCOMPARE(progressTitleCut, QString());
    QCOMPARE(allFilesMaximum, 1000);
    QVERIFY2(allFilesSeen >= percentSeen * 10 - 10, qPrintable(QString("%1 of 1000").arg(allFilesSeen)));
    QVERIFY2(ticks >= 5, qPrintable(QString("%1 timer ticks").arg(ticks)));
    QVERIFY(!exists(dir.path("big.kvp")));
    QVERIFY(readWhole(big) == bytes);
  }

  void hexEditorTurnsTypedDigitsIntoKeyBytes() {
    kv::HexKeyEditor model(8);
    kv::ui::HexEditorWidget widget(nullptr, &model);
    widget.resize(widget.sizeHint());
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClicks(&widget, "a1b2");
    QCOMPARE(int(model.data()[0]), 0xA1);
    QCOMPARE(int(model.data()[1]), 0xB2);
  }

  // Backspace reaches the model: it clears the nibble or character under
  // the caret and steps back, so the next key typed lands there.
  void hexEditorBackspaceClearsAndStepsBack() {
    struct Case {
      const char* name;
      int cell;  // where the click lands: 0 the first hex digit, 24 the first character
      const char* before;
      int backspaces;
      const char* after;
      std::vector<int> bytes;
    };
    const Case cases[] = {
        {"hex digits", 0, "a1b2", 2, "7", {0xA1, 0x70, 0x00}},
        {"characters", 24, "xy", 2, "z", {'z', 0x00, 0x00}},
    };
    for (const Case& c : cases) {
      kv::HexKeyEditor model(8);
      kv::ui::HexEditorWidget widget(nullptr, &model);
      widget.resize(widget.sizeHint());
      widget.show();
      QVERIFY(QTest::qWaitForWindowExposed(&widget));
      const int cell = model.charWidth();
      QVERIFY(cell > 0);
      // 2: the widget's frame.
      QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(2 + c.cell * cell + cell / 2, 4));
      QTest::keyClicks(&widget, c.before);
      for (int i = 0; i < c.backspaces; ++i) QTest::keyClick(&widget, Qt::Key_Backspace);
      QTest::keyClicks(&widget, c.after);
      for (size_t i = 0; i < c.bytes.size(); ++i) {
        QVERIFY2(
            int(model.data()[i]) == c.bytes[i],
            qPrintable(QString("%1: byte %2 is %3").arg(c.name).arg(i).arg(int(model.data()[i]), 0, 16)));
      }
    }
  }

  // The user-key dialog as the template places it: caption rows in line,
  // captions bound to their fields, the editors whole, OK at the bottom.
  void userKeyDialogFollowsItsTemplatesRows() {
    ShownUserKeyDialog dialog(2);
    kv::ui::DialogView& view = dialog.view;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto control = [&view](int id) { return view.findChild<QWidget*>(QString::number(id)); };
    const auto left = [&view](QWidget* w) { return w->mapTo(&view, QPoint(0, 0)).x(); };
    const auto top = [&view](QWidget* w) { return w->mapTo(&view, QPoint(0, 0)).y(); };

    for (const auto& [caption, field] :
         std::vector<std::pair<int, int>>{{1046, 1044}, {1047, 1045}, {1048, 1050}}) {
      auto* label = view.findChild<QLabel*>(QString::number(caption));
      QVERIFY(label != nullptr && control(field) != nullptr);
      QCOMPARE(label->buddy(), control(field));
      QVERIFY(std::abs(top(label) - top(control(field))) < control(field)->height());
      QCOMPARE(left(control(field)), left(control(1044)));
    }
    QCOMPARE(left(control(1081)), left(control(1044)));  // the key-size spin box
    for (int editor : {1041, 1042}) QVERIFY(control(editor)->width() >= control(editor)->sizeHint().width());
    QVERIFY(top(control(1042)) > top(control(1041)));
    for (int id : {1056, 1012, 1011, 1079}) QVERIFY(top(control(kv::IDOK)) > top(control(id)));
    QVERIFY(left(control(kv::IDOK)) > view.width() / 2);
    QVERIFY(!view.windowIcon().isNull());
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(view.result(), int(kv::IDCANCEL));
  }

  // The key-size box and its arrows are one value: a typed size resizes the
  // key editor as the arrows do.
  void aTypedKeySizeResizesTheKeyEditor() {
    ShownUserKeyDialog dialog(2);
    kv::EncryptUserKeyDialog& model = dialog.model;
    kv::ui::DialogView& view = dialog.view;
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* size = view.findChild<QLineEdit*>("1080");
    QVERIFY(size != nullptr);
    const int shown = size->text().toInt();
    QCOMPARE(int(model.keyEditor().length()), shown);
    for (const QString& typed : {QString("8"), QString("12"), QString("1")}) {
      size->setFocus();
      size->selectAll();
      QTest::keyClicks(size, typed);
      QCOMPARE(int(model.keyEditor().length()), typed.toInt());
    }
    // The arrows go on from the typed size.
    QTest::keyClick(size, Qt::Key_Up);
    QCOMPARE(size->text(), QString("2"));
    QCOMPARE(int(model.keyEditor().length()), 2);
    QTest::keyClick(&view, Qt::Key_Escape);
  }

  // No dialog's title is cut: each is as wide as its title in the title
  // bar's font and the frame's buttons.
  void everyDialogIsWideEnoughForItsTitle() {
    class TemplateOnly : public kv::DialogModel {
     public:
      explicit TemplateOnly(const kv::DialogTemplate& t) : DialogModel(0), template_(t) {}
      const kv::DialogTemplate& dialogTemplate() const override { return template_; }

     private:
      const kv::DialogTemplate& template_;
    };
    for (const kv::DialogTemplate* t :
         {&kv::encryptPassphraseTemplate(), &kv::decryptPassphraseTemplate(), &kv::encryptUserKeyTemplate(),
          &kv::decryptUserKeyTemplate(), &kv::findKeyTemplate()}) {
      TemplateOnly model(*t);
      kv::ui::DialogView view(model, nullptr);
      view.show();
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      QCOMPARE(view.windowTitle(), QString::fromStdString(t->caption));
      const int needed = QFontMetrics(kv::ui::titleBarFont()).horizontalAdvance(view.windowTitle()) +
                         kv::ui::kTitleBarButtonsAllowance;
      QVERIFY2(view.width() >= needed && view.minimumWidth() >= needed,
               qPrintable(
                   QString("%1: %2 wide, %3 needed").arg(view.windowTitle()).arg(view.width()).arg(needed)));
    }
  }

  // The key ID appearing after New ID or Generate leaves the user-key
  // dialog as wide as it was, and shows whole.
  void userKeyDialogKeepsItsWidthWhenTheKeyIdAppears() {
    for (const int button :
         {int(kv::EncryptUserKeyDialog::kNewId), int(kv::EncryptUserKeyDialog::kGenerate)}) {
      ShownUserKeyDialog dialog(14);
      kv::ui::DialogView& view = dialog.view;
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      QApplication::processEvents();
      const int before = view.width();
      auto* keyId = view.findChild<QLabel*>(QString::number(kv::EncryptUserKeyDialog::kKeyIdText));
      QVERIFY(keyId != nullptr && keyId->text().isEmpty());
      clickControl(&view, button);
      QApplication::processEvents();
      QCOMPARE(keyId->text().size(), 32);
      QCOMPARE(view.width(), before);
      QVERIFY(view.minimumSizeHint().width() <= before);
      QVERIFY2(keyId->width() >= keyId->fontMetrics().horizontalAdvance(keyId->text()),
               qPrintable(QString("%1 of %2")
                              .arg(keyId->width())
                              .arg(keyId->fontMetrics().horizontalAdvance(keyId->text()))));
      QTest::keyClick(&view, Qt::Key_Escape);
    }
  }

  // A passphrase dialog opens with the focus in its passphrase box: the
  // read-only file box above it is no stop of the Tab key.
  void passphraseDialogsOpenInThePassphraseBox() {
    kv::test::ScratchFolder dir;
    kv::KeyMaterial keys;
    kv::JobSettings job(2);
    kv::EncryptPassphraseDialog encrypt(0, &keys, &job, dir.path("report.txt"), 1);
    kv::DecryptPassphraseDialog decrypt(0, &keys, &job, dir.path("report.kvp"));
    for (kv::DialogModel* model : std::initializer_list<kv::DialogModel*>{&encrypt, &decrypt}) {
      kv::ui::QtHost host;
      kv::ui::DialogView view(*model, nullptr);
      view.prepare(host);
      view.show();
      QVERIFY(QTest::qWaitForWindowActive(&view));
      QVERIFY(QApplication::focusWidget() != nullptr);
      QCOMPARE(QApplication::focusWidget()->objectName(), QString("1002"));
      QTest::keyClicks(QApplication::focusWidget(), "typed");
      QCOMPARE(view.findChild<QLineEdit*>("1002")->text(), QString("typed"));
      QTest::keyClick(&view, Qt::Key_Escape);
    }
  }

  // Spin boxes move by one per press; held down they speed up only as their
  // steps say.
  void spinBoxStepsFollowTheirAcceleration() {
    std::vector<int> deltas;
    kv::ui::SpinEdit spin(
        nullptr,
        [&deltas](int, int delta) {
          deltas.push_back(delta);
          return true;
        },
        nullptr);
    spin.setRange(1, 9999);
    spin.setPosition(10);
    using std::chrono::milliseconds;
    QCOMPARE(spin.increment(milliseconds(0)), 1);
    QCOMPARE(spin.increment(milliseconds(1999)), 1);
    QCOMPARE(spin.increment(milliseconds(2000)), 5);
    QCOMPARE(spin.increment(milliseconds(6000)), 20);
    spin.setAcceleration({{100, 1}});
    QCOMPARE(spin.increment(milliseconds(0)), 1);
    QCOMPARE(spin.increment(milliseconds(150000)), 1);
    spin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spin));
    QTest::mouseClick(spin.findChild<QToolButton*>("up"), Qt::LeftButton);
    QTest::keyClick(spin.edit(), Qt::Key_Down);
    QTest::keyClick(spin.edit(), Qt::Key_Down);
    QCOMPARE(deltas, (std::vector<int>{1, -1, -1}));
    QCOMPARE(spin.position(), 9);
  }

  void loadedLibraryRunsAnOperation() {
    void* library = ::dlopen(KV_PROCS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(library != nullptr, ::dlerror());
    using ProcFunction = int (*)(const char* const*, int, std::uintptr_t);
    auto proc = reinterpret_cast<ProcFunction>(::dlsym(library, "Proc"));
    QVERIFY(proc != nullptr);
    kv::test::ScratchFolder dir;
    const std::string file = dir.path("doomed.txt");
    writeWhole(file, "bytes");
    const char* files[] = {file.c_str(), nullptr};
    QString question;
    answerMessageBox(&question, QMessageBox::Yes);
    QCOMPARE(proc(files, 4, 0), 0);
    QCOMPARE(question, QString("Are you sure you want to wipe 1 file(s)?\n\n    doomed.txt\n\nWiped files "
                               "cannot be recovered."));
    QVERIFY(!exists(file));
    ::dlclose(library);
  }
};

int main(int argc, char** argv) {
  // Qt wants a private runtime folder; the tests get their own.
  char runtime[] = "/tmp/kvui-runtime-XXXXXX";
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  // Qt's own file dialogs, whatever the desktop offers: the tests drive them.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  ProcWindowTest test;
  const int result = QTest::qExec(&test, argc, argv);
  std::error_code ignored;
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "proc_window_test.moc"
