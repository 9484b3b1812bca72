// The file list through real widgets on the offscreen platform: a scratch
// folder listed, sorted by header clicks, and the file commands run on the
// selection with the engine entry recorded (and once the real one).

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/command_ids.h"
#include "app/file_list/file_list_model.h"
#include "app/file_list/file_list_view.h"
#include "engine/job/operation_code.h"
#include "tests/ui/ui_test_support.h"
#include "ui/window_ref.h"

using kv::app::FileListView;
using kv::app::ListStyle;
using kv::test::ScratchFolder;
using kv::test::whenModalShown;
using kv::test::whenShown;

namespace {

// One engine call as the recording proc call saw it. op -1 and owner 0 are the values of a record
// that was never filled.
struct ProcRecord {
  std::vector<std::string> files;
  int op = -1;
  std::uintptr_t owner = 0;
};

// A file of `size` bytes (sparse) last written at the given local time.
void makeFile(const std::string& path, std::int64_t size, const QDateTime& modified = {}) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  // On failure QVERIFY returns from this helper only. The calling test goes on, but is already
  // marked failed.
  QVERIFY2(fd >= 0, path.c_str());
  QVERIFY(::ftruncate(fd, static_cast<off_t>(size)) == 0);
  ::close(fd);
  // The default argument is an invalid QDateTime, so callers that pass no time keep whatever times
  // the file got on creation.
  if (modified.isValid()) {
    const timeval times[2] = {{static_cast<time_t>(modified.toSecsSinceEpoch()), 0},
                              {static_cast<time_t>(modified.toSecsSinceEpoch()), 0}};
    QVERIFY(::utimes(path.c_str(), times) == 0);
  }
}

// Moves an item of a list view, as a drag would.
struct ItemMover : QListView {
  using QListView::setPositionForIndex;
};
// setPositionForIndex is protected in QListView. Naming it through ItemMover gives a pointer to
// QListView's own member, which can then be applied with ->* to any QListView, such as the list's
// icon view.
constexpr void (QListView::*moveItem)(const QPoint&, const QModelIndex&) = &ItemMover::setPositionForIndex;

// Sends a drag of `data` from another program over `target` and drops it
// there; whether the drag was welcome and whether the drop was taken.
std::pair<bool, bool> dragAndDrop(QWidget* target, QMimeData* data) {
  // The centre of `target` in its own coordinates, used for both events.
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // The drop is sent even when the enter event was refused, so the two answers are reported
  // separately.
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return {enter.isAccepted(), drop.isAccepted()};
}

// A QDateTime built from a date and a time is in local time, which matches how the list formats
// the Modified column.
QDateTime local(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Answers the next message box with OK and keeps its text.
void answerMessage(QString* text) {
  // The callback joins the box's text, title and "information" or "other" with '|', as in "No file
  // selected.|<title>|information". It then clicks OK, so the modal box ends and the command that
  // raised it can return.
  whenModalShown("messageBox", [text](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    *text = box->text() + "|" + box->windowTitle() + "|" +
            (box->icon() == QMessageBox::Information ? "information" : "other");
    box->button(QMessageBox::Ok)->click();
  });
}

// A list with the engine library's own entry, in a shown window, listing
// `folder`: the runs go through the real dialogs and boxes.
struct ShownList {
  QWidget window;
  // window is declared first, so it already exists when this initializer passes it as parent.
  // Destroying window later deletes the list as its child.
  FileListView* list = new FileListView(&window);
  explicit ShownList(const std::string& folder) {
    (new QVBoxLayout(&window))->addWidget(list);
    window.show();
    list->showFolder(QString::fromStdString(folder));
  }
};

}  // namespace

// QTest runs each private slot as a test. init runs before each one and cleanup after, so every
// test gets a fresh window and list whose engine entry is the recording lambda.
class FileListViewTest : public QObject {
  Q_OBJECT

 private:
  // Owned here and deleted in cleanup; the list and the views are its children.
  QWidget* window_ = nullptr;
  FileListView* list_ = nullptr;
  // Every engine call of the current test, in order; cleared by init.
  std::vector<ProcRecord> calls_;
  // Returned by the recording proc call. Tests set 2 for a run that ends cancelled, which leaves
  // the folder unread; 0 is a success.
  int procResult_ = 0;

  QTreeView* details() const { return list_->findChild<QTreeView*>("fileListDetails"); }
  // The icon view shares this model; listStylesAndLineUp uses its indices with both views.
  QAbstractItemModel* model() const { return details()->model(); }

  // Display texts of column c, top to bottom in the model's current order, which is what the sort
  // tests compare.
  QStringList column(int c) const {
    QStringList texts;
    for (int row = 0; row < model()->rowCount(); ++row) texts << model()->index(row, c).data().toString();
    return texts;
  }
  // Exact, case-sensitive match on the name column; -1 when the name is not listed.
  int rowOf(const QString& name) const { return static_cast<int>(column(0).indexOf(name)); }

  // Selects the named rows, one after another as a Ctrl-click would.
  void select(const QStringList& names) {
    QItemSelectionModel* selection = details()->selectionModel();
    // Clearing first means an empty list of names leaves nothing selected.
    selection->clearSelection();
    for (const QString& name : names) {
      const QModelIndex index = model()->index(rowOf(name), 0);
      QVERIFY2(index.isValid(), qPrintable(name));
      // setCurrentIndex also moves the current row, so the last name given ends as the current
      // one, which the statistics test relies on.
      selection->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  // Clicks 10 pixels into section c at half the header's height, which needs that section to be
  // visible and wider than 10 pixels.
  void clickHeader(int c) {
    QHeaderView* header = details()->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(c) + 10, header->height() / 2));
  }

 private Q_SLOTS:
  void init() {
    window_ = new QWidget;
    window_->setObjectName("mainWindow");
    auto* layout = new QVBoxLayout(window_);
    list_ = new FileListView(window_);
    layout->addWidget(list_);
    window_->setGeometry(40, 40, 620, 320);
    window_->show();
    // Mouse and key events need the window mapped with its real geometry, so the test waits until
    // it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    calls_.clear();
    procResult_ = 0;
    // Every engine request lands in calls_ and gets procResult_ back, so no real engine runs
    // unless a test builds its own list.
    list_->setProcCall([this](const std::vector<std::string>& files, int op, std::uintptr_t owner) {
      calls_.push_back({files, op, owner});
      return procResult_;
    });
  }
  void cleanup() {
    delete window_;
    window_ = nullptr;
  }

  void columnsOfTheDetailsStyle() {
    // Details is the style a new list starts in.
    QCOMPARE(list_->listStyle(), ListStyle::Report);
    QHeaderView* header = details()->header();
    const QStringList titles{"Name", "Size", "Type", "Modified", ""};
    const int widths[] = {150, 80, 125, 150, 0};
    QCOMPARE(model()->columnCount(), 5);
    // The fifth column is the hidden full-path column: its title is empty and its width is 0.
    for (int c = 0; c < 5; ++c) {
      QCOMPARE(model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
      // Size widens when the font needs it for ten-digit sizes.
      if (c == 1) {
        QVERIFY(header->sectionSize(c) >= widths[c]);
        // "3,000,000,000" is the widest size any listing here produces, and the section must be
        // wider than its rendered text.
        QVERIFY(header->sectionSize(c) > details()->fontMetrics().horizontalAdvance("3,000,000,000"));
      } else {
        QCOMPARE(header->sectionSize(c), widths[c]);
      }
      QCOMPARE(
          model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
          int(Qt::AlignLeft));
    }
    // The full-path column is neither seen nor widened, and no other
    // column stretches into its place.
    QVERIFY(header->isSectionHidden(kv::app::kFullPathColumn));
    QCOMPARE(header->sectionResizeMode(kv::app::kFullPathColumn), QHeaderView::Fixed);
    QVERIFY(!header->stretchLastSection());
    // With 280 more pixels of width, Modified must still be 150 wide, which proves that nothing
    // stretches.
    window_->resize(900, 320);
    QApplication::processEvents();
    QCOMPARE(header->sectionSize(3), 150);
  }

  void cellsOfAListing() {
    ScratchFolder dir;
    const struct {
      const char* file;
      std::int64_t size;
      const char* name;
      const char* sizeText;
    } cases[] = {
        // Names are shown as stored.
        {"MY FILE.TXT", 1234567, "MY FILE.TXT", "1,234,567"},
        {"b999.bin", 999, "b999.bin", "999"},
        {"C1000.DAT", 1000, "C1000.DAT", "1,000"},
        {"Huge.ISO", 3000000000LL, "Huge.ISO", "3,000,000,000"},
        {".hidden", 0, ".hidden", "0"},
        {"\xC3\x89"
         "COLE.TXT",
         12,
         "\xC3\x89"
         "COLE.TXT",
         "12"},
    };
    // Every file gets 2024-03-07 09:05 local time, so each Modified cell must read "03/07/2024
    // 09:05", that is month/day/year and 24-hour time.
    for (const auto& c : cases) makeFile(dir.path(c.file), c.size, local(2024, 3, 7, 9, 5));
    std::filesystem::create_directory(dir.path("Sub folder"));
    list_->showFolder(QString::fromStdString(dir.dir()));
    QCOMPARE(list_->folder(), QString::fromStdString(dir.dir()));
    // The files, not the folders ("config" and "Sub folder").
    QCOMPARE(model()->rowCount(), int(std::size(cases)));
    for (const auto& c : cases) {
      const int row = rowOf(QString::fromUtf8(c.name));
      QVERIFY2(row >= 0, c.name);
      QCOMPARE(model()->index(row, 1).data().toString(), QString(c.sizeText));
      QCOMPARE(model()->index(row, 3).data().toString(), QString("03/07/2024 09:05"));
      // The hidden column shows the full path as text, and kPathRole gives the same path as bytes.
      QCOMPARE(model()->index(row, 4).data().toString(), QString::fromStdString(dir.path(c.file)));
      QCOMPARE(model()->index(row, 4).data(kv::app::FileListModel::kPathRole).toByteArray().toStdString(),
               dir.path(c.file));
    }
    // Types: the description of the name's type; a type nobody described
    // is named after the extension.
    makeFile(dir.path("Secret.KVP"), 1);
    makeFile(dir.path("noextension"), 1);
    makeFile(dir.path("ends with dot."), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    const struct {
      const char* name;
      QString type;
    } types[] = {{"MY FILE.TXT", QMimeDatabase().mimeTypeForName("text/plain").comment()},
                 {"Secret.KVP", "KVP File"},
                 {"noextension", "File"},
                 {"ends with dot.", "File"},
                 {".hidden", "File"}};
    for (const auto& t : types) QCOMPARE(model()->index(rowOf(t.name), 2).data().toString(), t.type);
    // Item data: the place in the listing.
    for (int row = 0; row < model()->rowCount(); ++row)
      QCOMPARE(model()->index(row, 0).data(Qt::UserRole).toInt(), row);
    QVERIFY(!model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

    // An empty path and an unreadable folder show nothing.
    list_->showFolder(QString());
    QCOMPARE(model()->rowCount(), 0);
    // The good folder is listed again first, so the missing folder has to clear a full list rather
    // than find it already empty.
    list_->showFolder(QString::fromStdString(dir.dir()));
    list_->showFolder(QString::fromStdString(dir.path("no such folder")));
    QCOMPARE(model()->rowCount(), 0);
  }

  // Commas go between groups of three digits and a minus sign stays in front. The largest qint64
  // has 19 digits and so gets six commas.
  void timesAndNumbers_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0";
    QTest::newRow("999") << qint64(999) << "999";
    QTest::newRow("1000") << qint64(1000) << "1,000";
    QTest::newRow("123456") << qint64(123456) << "123,456";
    QTest::newRow("negative") << qint64(-1234567) << "-1,234,567";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9,223,372,036,854,775,807";
  }
  void timesAndNumbers() {
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(kv::app::groupThousands(value), text);
  }

  void formattedTimesAndNames() {
    // formatModified takes seconds since the epoch and writes local time with leading zeros, so
    // 2025-01-02 00:07 becomes "01/02/2025 00:07".
    QCOMPARE(kv::app::formatModified(local(1999, 12, 31, 23, 59).toSecsSinceEpoch()),
             QString("12/31/1999 23:59"));
    QCOMPARE(kv::app::formatModified(local(2025, 1, 2, 0, 7).toSecsSinceEpoch()),
             QString("01/02/2025 00:07"));
  }

  // Names are listed exactly as stored: two that differ only in case are
  // two files, and two rows.
  void namesAreListedAsStored() {
    ScratchFolder dir;
    makeFile(dir.path("README.md"), 1);
    makeFile(dir.path("Readme.md"), 2);
    makeFile(dir.path("\xF0\x9D\x90\x80"
                      "BC.TXT"),
             3);  // a first character of two code units
    list_->showFolder(QString::fromStdString(dir.dir()));
    // Both rows must exist and be distinct, so names that differ only in case are never merged.
    const int upper = rowOf("README.md");
    const int mixed = rowOf("Readme.md");
    QVERIFY(upper >= 0);
    QVERIFY(mixed >= 0);
    QVERIFY(upper != mixed);
    QVERIFY(rowOf(QString::fromUtf8("\xF0\x9D\x90\x80"
                                    "BC.TXT")) >= 0);
  }

  void columnClicksSortBothWays() {
    ScratchFolder dir;
    makeFile(dir.path("alpha.txt"), 1000, local(2025, 1, 10, 8, 0));
    makeFile(dir.path("Beta.txt"), 999, local(2023, 12, 1, 8, 0));
    makeFile(dir.path("gamma.bin"), 5, local(2024, 2, 20, 8, 0));
    makeFile(dir.path("DELTA.doc"), 20000, local(2024, 11, 5, 8, 0));
    // Removed so that only the four files below are in the folder.
    std::filesystem::remove_all(dir.path("config"));
    list_->showFolder(QString::fromStdString(dir.dir()));
    select({"Beta.txt"});
    QHeaderView* header = details()->header();
    QVERIFY(!header->isSortIndicatorShown());
    // Name order ignores case: a case-sensitive order would put "Beta.txt" and "DELTA.doc" before
    // "alpha.txt".
    const QStringList byName{"alpha.txt", "Beta.txt", "DELTA.doc", "gamma.bin"};
    // Sizes 5, 999, 1000 and 20000 bytes.
    const QStringList bySize{"gamma.bin", "Beta.txt", "alpha.txt", "DELTA.doc"};
    // Times 2023-12, 2024-02, 2024-11 and 2025-01.
    const QStringList byTime{"Beta.txt", "gamma.bin", "DELTA.doc", "alpha.txt"};
    auto reversed = [](QStringList list) {
      std::reverse(list.begin(), list.end());
      return list;
    };
    // One direction flag for all columns: each click turns it round.
    const struct {
      int column;
      QStringList order;
      Qt::SortOrder arrow;
    } clicks[] = {
        {0, byName, Qt::AscendingOrder}, {1, reversed(bySize), Qt::DescendingOrder},
        {1, bySize, Qt::AscendingOrder}, {3, reversed(byTime), Qt::DescendingOrder},
        {3, byTime, Qt::AscendingOrder}, {0, reversed(byName), Qt::DescendingOrder},
    };
    for (const auto& click : clicks) {
      clickHeader(click.column);
      QCOMPARE(column(0), click.order);
      QVERIFY(header->isSortIndicatorShown());
      QCOMPARE(header->sortIndicatorSection(), click.column);
      QCOMPARE(header->sortIndicatorOrder(), click.arrow);
      // The selection stays with its file.
      QCOMPARE(list_->selectedPaths(), std::vector<std::string>{dir.path("Beta.txt")});
    }
    // Type: texts without regard to case, both ways.
    for (bool ascending : {true, false}) {
      clickHeader(2);
      const QStringList types = column(2);
      for (int i = 1; i < types.size(); ++i) {
        const int order = types[i - 1].compare(types[i], Qt::CaseInsensitive);
        QVERIFY2(ascending ? order <= 0 : order >= 0, qPrintable(types.join(", ")));
      }
    }
    // A new listing starts again at ascending, with no arrow.
    clickHeader(1);
    QCOMPARE(column(0), bySize);
    list_->showFolder(list_->folder());
    QVERIFY(!header->isSortIndicatorShown());
    clickHeader(1);
    QCOMPARE(column(0), bySize);
  }

  // Commands whose selection does not fit: the message, and no engine call.
  void selectionChecks_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("message");
    const QString encrypting = "No file selected for encrypting.";
    const QString decrypting = "No file selected for decrypting.";
    // Commands that take exactly one file reject two or three with this text.
    const QString onlyOne = "You cannot select for decrypt more than one file.";
    QTest::newRow("encrypt, none") << 32790 << 0 << encrypting;
    QTest::newRow("decrypt, none") << 32789 << 0 << decrypting;
    QTest::newRow("decrypt, two") << 32789 << 2 << onlyOne;
    QTest::newRow("user-key encrypt, none") << 32784 << 0 << encrypting;
    QTest::newRow("user-key decrypt, none") << 32785 << 0 << decrypting;
    QTest::newRow("user-key decrypt, three") << 32785 << 3 << onlyOne;
    QTest::newRow("wipe, none") << 32788 << 0 << "No file selected for wiping.";
    QTest::newRow("statistics, none") << 32795 << 0 << "No file selected.";
    QTest::newRow("statistics button, none") << 32773 << 0 << "No file selected.";
  }
  void selectionChecks() {
    QFETCH(int, command);
    QFETCH(int, selected);
    QFETCH(QString, message);
    ScratchFolder dir;
    const QStringList names{"a.txt", "b.txt", "c.txt"};
    for (const QString& name : names) makeFile(dir.path(name.toStdString()), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    // The first `selected` names of a.txt, b.txt, c.txt; 0 selects none.
    select(names.mid(0, selected));
    bool statisticsShown = false;
    // Set only so the test can see that statistics are not opened.
    list_->setStatisticsCall([&](QWidget*, const std::string&) { statisticsShown = true; });
    QString shown;
    answerMessage(&shown);
    // runCommand still returns true when the selection does not fit; the refusal shows as a
    // message box.
    QVERIFY(list_->runCommand(command));
    QCOMPARE(shown, message + "|Korvessan|information");
    QVERIFY(calls_.empty());
    QVERIFY(!statisticsShown);
  }

  // Each engine command hands the selected full paths, top to bottom, to
  // the engine with its operation and the main window as owner; the folder
  // is read again after success only.
  void engineCommands_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("op");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<int>("result");
    // relisted is true only for result 0, and never for the command with op 5, whether or not
    // files are selected.
    QTest::addColumn<bool>("relisted");
    const QStringList two{"c.txt", "a b.txt"};
    QTest::newRow("encrypt with password") << 32790 << 0 << two << 0 << true;
    QTest::newRow("encrypt, cancelled") << 32790 << 0 << two << 2 << false;
    QTest::newRow("decrypt with password") << 32789 << 1 << QStringList{"c.txt"} << 0 << true;
    QTest::newRow("encrypt with user key") << 32784 << 2 << two << 0 << true;
    QTest::newRow("decrypt with user key") << 32785 << 3 << QStringList{"a b.txt"} << 0 << true;
    QTest::newRow("wipe") << 32788 << 4 << QStringList{"c.txt", "b.txt", "a b.txt"} << 0 << true;
    QTest::newRow("wipe, cancelled") << 32788 << 4 << two << 2 << false;
    QTest::newRow("preferences, nothing selected") << 32771 << 5 << QStringList{} << 0 << false;
    QTest::newRow("preferences with a selection") << 32771 << 5 << two << 0 << false;
  }
  void engineCommands() {
    QFETCH(int, command);
    QFETCH(int, op);
    QFETCH(QStringList, selected);
    QFETCH(int, result);
    QFETCH(bool, relisted);
    ScratchFolder dir;
    for (const char* name : {"a b.txt", "b.txt", "c.txt"}) makeFile(dir.path(name), 1);
    std::filesystem::remove_all(dir.path("config"));
    list_->showFolder(QString::fromStdString(dir.dir()));
    select(selected);
    procResult_ = result;
    // The operation leaves a new file behind, as an encryption would.
    list_->setProcCall([&](const std::vector<std::string>& files, int code, std::uintptr_t owner) {
      calls_.push_back({files, code, owner});
      makeFile(dir.path("new.kvp"), 1);
      return procResult_;
    });
    QVERIFY(list_->runCommand(command));
    QCOMPARE(calls_.size(), std::size_t(1));
    QCOMPARE(calls_[0].op, op);
    // The owner is the top-level window's handle from refOf, not the list widget.
    QCOMPARE(calls_[0].owner, kv::ui::refOf(window_));
    std::vector<std::string> expected;
    // Built in listing order, not selection order: selecting {"c.txt", "a b.txt"} expects {a
    // b.txt, c.txt}.
    for (const char* name : {"a b.txt", "b.txt", "c.txt"}) {
      if (selected.contains(name)) expected.push_back(dir.path(name));
    }
    QCOMPARE(calls_[0].files, expected);
    QCOMPARE(rowOf("new.kvp") >= 0, relisted);
    QCOMPARE(list_->folder(), QString::fromStdString(dir.dir()));
    // The folder read again keeps the files of the command selected.
    QCOMPARE(list_->selectedPaths(), expected);
  }

  void unknownCommandIsRefused() {
    // Each number outside the handled set returns false and calls nothing.
    for (int command : {0, 57665, 103, 59413, 32791}) QVERIFY(!list_->runCommand(command));
    QVERIFY(calls_.empty());
  }

  // A double-click decrypts a .kvp file (any case) and encrypts anything
  // else, with a passphrase.
  void doubleClick_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("op");
    QTest::newRow(".kvp") << "secret.kvp" << 1;
    QTest::newRow(".KVP") << "archive.KVP" << 1;
    QTest::newRow(".Kvp") << "mixed.Kvp" << 1;
    QTest::newRow(".txt") << "notes.txt" << 0;
    // Only the last extension counts, and it is compared without case. "x.kvp.txt" ends in .txt,
    // and "datakvp" has no dot.
    QTest::newRow(".kvp.txt") << "x.kvp.txt" << 0;
    QTest::newRow("kvp without dot") << "datakvp" << 0;
  }
  void doubleClick() {
    QFETCH(QString, file);
    QFETCH(int, op);
    ScratchFolder dir;
    makeFile(dir.path(file.toStdString()), 1);
    // A second row, so the double-click has to act on the clicked row only.
    makeFile(dir.path("other.kvp"), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    // The run ends cancelled, so no reread disturbs the rows.
    procResult_ = 2;
    const QRect cell = details()->visualRect(model()->index(rowOf(file), 0));
    // A double-click: press and release, then the double-click.
    QTest::mouseClick(details()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(details()->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(calls_.size(), std::size_t(1));
    QCOMPARE(calls_[0].op, op);
    QCOMPARE(calls_[0].files, std::vector<std::string>{dir.path(file.toStdString())});
  }

  // Statistics: the marked item (the current one when it is selected) goes
  // to the statistics window with the list as parent.
  void statisticsOfTheMarkedFile() {
    ScratchFolder dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) makeFile(dir.path(name), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    QString shown;
    answerMessage(&shown);
    select({"a.txt"});
    // No statistics call has been set yet, so the command answers with the "not available"
    // message.
    list_->runCommand(32795);
    QCOMPARE(shown, QString("File statistics are not available.|Korvessan|information"));
    std::vector<std::pair<QWidget*, std::string>> opened;
    list_->setStatisticsCall(
        [&](QWidget* parent, const std::string& path) { opened.emplace_back(parent, path); });
    // Two rows are selected with c.txt made current last, so c.txt is the one reported. The next
    // pair makes b.txt current.
    select({"a.txt", "c.txt"});
    list_->runCommand(32795);
    select({"c.txt", "b.txt"});
    // A second command number reaches the same statistics path.
    list_->runCommand(32773);
    const std::vector<std::pair<QWidget*, std::string>> expected{{list_, dir.path("c.txt")},
                                                                 {list_, dir.path("b.txt")}};
    QVERIFY(opened == expected);
  }

  void sendHandsOverTheSelection() {
    ScratchFolder dir;
    for (const char* name : {"a.txt", "b c.txt", "d.txt"}) makeFile(dir.path(name), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    std::vector<std::vector<std::string>> sent;
    bool succeed = true;
    // Returns `succeed`. On failure it fills in the reason, which the list shows in a box.
    list_->setSendCall([&](const std::vector<std::string>& paths, QString* reason) {
      sent.push_back(paths);
      if (!succeed) *reason = "Cannot send the files: no mail.";
      return succeed;
    });
    select({"d.txt", "a.txt"});
    // Paths go in listing order: selecting d.txt then a.txt sends a.txt first.
    QVERIFY(list_->runCommand(32778));
    select({});
    // An empty selection still calls send, with an empty vector.
    QVERIFY(list_->runCommand(32772));
    const std::vector<std::vector<std::string>> expected{{dir.path("a.txt"), dir.path("d.txt")}, {}};
    QVERIFY(sent == expected);
    succeed = false;
    QString shown;
    answerMessage(&shown);
    list_->runCommand(32778);
    QCOMPARE(shown, QString("Cannot send the files: no mail.|Korvessan|information"));
  }

  // The context menu, from the mouse and from the keyboard: its items, its
  // place, and a chosen item run.
  void contextMenu_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("choose");
    // choose "" leaves the menu untouched; otherwise the item with that exact text, mnemonic
    // included, is triggered.
    QTest::newRow("mouse") << "mouse"
                           << "";
    QTest::newRow("Menu key") << "menu key"
                              << "";
    QTest::newRow("Shift+F10") << "shift+f10"
                               << "";
    QTest::newRow("mouse, Large Icons") << "mouse"
                                        << "Lar&ge Icons";
    QTest::newRow("keyboard, Wipe") << "menu key"
                                    << "Wipe";
  }
  void contextMenu() {
    QFETCH(QString, how);
    QFETCH(QString, choose);
    ScratchFolder dir;
    makeFile(dir.path("a.txt"), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    select({"a.txt"});
    QStringList items;
    QStringList viewItems;
    QPoint shownAt;
    QWidget* owner = nullptr;
    bool shown = false;
    // The predicate accepts any widget named "fileListMenu". The handler records top-level items,
    // with "-" for separators, and submenu items with "*" when checked. It triggers the chosen
    // item, then closes the menu.
    whenShown(
        "fileListMenu", [](QWidget*) { return true; },
        [&](QWidget* widget) {
          shown = true;
          auto* menu = qobject_cast<QMenu*>(widget);
          shownAt = menu->pos();
          owner = menu->parentWidget();
          QAction* chosen = nullptr;
          for (QAction* action : menu->actions()) {
            items << (action->isSeparator() ? "-" : action->text());
            if (action->text() == choose) chosen = action;
            if (action->menu() != nullptr) {
              for (QAction* sub : action->menu()->actions()) {
                viewItems << sub->text() + (sub->isChecked() ? "*" : "");
                if (sub->text() == choose) chosen = sub;
              }
            }
          }
          if (chosen != nullptr) {
            chosen->trigger();
          }
          menu->close();
        });
    QAbstractItemView* view = details();
    // A point in viewport coordinates; the mouse event carries it both local and mapped to global.
    const QPoint inside(60, 40);
    if (how == "mouse") {
      QContextMenuEvent event(QContextMenuEvent::Mouse, inside, view->viewport()->mapToGlobal(inside));
      QApplication::sendEvent(view->viewport(), &event);
    } else {
      view->setFocus();
      // Shift+F10 is sent as F10 with the Shift modifier, and has to open the same menu as the
      // Menu key.
      QTest::keyClick(view, how == "menu key" ? Qt::Key_Menu : Qt::Key_F10,
                      how == "menu key" ? Qt::NoModifier : Qt::ShiftModifier);
    }
    // The menu may only appear once the event loop turns, so the check waits.
    QTRY_VERIFY(shown);
    QCOMPARE(items, (QStringList{"View", "-", "Encrypt with password...", "Decrypt with password...", "-",
                                 "Encrypt with user key...", "Decrypt with user key...", "-", "Wipe", "-",
                                 "File statistics"}));
    // Details is starred because it is the current style.
    QCOMPARE(viewItems, (QStringList{"Lar&ge Icons", "S&mall Icons", "&List", "&Details*"}));
    // The menu's parent is the main window, not the list.
    QCOMPARE(owner, window_);
    // From the keyboard: on the current row, not on the header.
    const QPoint expected = view->viewport()->mapToGlobal(
        how == "mouse" ? inside : view->visualRect(model()->index(0, 0)).center());
    QCOMPARE(shownAt, expected);
    if (choose == "Lar&ge Icons") QCOMPARE(list_->listStyle(), ListStyle::Icon);
    if (choose == "Wipe") {
      QCOMPARE(calls_.size(), std::size_t(1));
      // 4 is the wipe operation, as in engineCommands_data.
      QCOMPARE(calls_[0].op, 4);
    } else {
      QVERIFY(calls_.empty());
    }
  }

  // The context menu's commands that do not fit the selection are disabled.
  void contextMenuFitsTheSelection_data() {
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("enabled");
    // With nothing selected, only View is enabled.
    QTest::newRow("none") << 0 << QStringList{"View"};
    QTest::newRow("one") << 1
                         << QStringList{"View",
                                        "Encrypt with password...",
                                        "Decrypt with password...",
                                        "Encrypt with user key...",
                                        "Decrypt with user key...",
                                        "Wipe",
                                        "File statistics"};
    // Two files keep encrypting and Wipe. Decrypting and statistics, which take one file, are
    // disabled.
    QTest::newRow("two") << 2
                         << QStringList{"View", "Encrypt with password...", "Encrypt with user key...",
                                        "Wipe"};
  }
  void contextMenuFitsTheSelection() {
    QFETCH(int, selected);
    QFETCH(QStringList, enabled);
    ScratchFolder dir;
    makeFile(dir.path("a.txt"), 1);
    makeFile(dir.path("b.txt"), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    select(QStringList{"a.txt", "b.txt"}.mid(0, selected));
    QStringList shownEnabled;
    bool shown = false;
    whenShown(
        "fileListMenu", [](QWidget*) { return true; },
        [&](QWidget* widget) {
          shown = true;
          auto* menu = qobject_cast<QMenu*>(widget);
          for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled()) shownEnabled << action->text();
          menu->close();
        });
    details()->setFocus();
    QTest::keyClick(details(), Qt::Key_Menu);
    QTRY_VERIFY(shown);
    QCOMPARE(shownEnabled, enabled);
  }

  // The list's keys. Engine runs are cancelled, so only F5 and Alt+Up read
  // a folder.
  void keysOnTheList_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("selected");
    // selected "" means no selection, listed "" means the scratch root, and names and
    // selectedAfter describe the list after the key.
    QTest::addColumn<int>("op");  // -1: no engine call
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("selectedAfter");
    const QStringList before{"notes.txt", "secret.kvp"};
    const QStringList reread{"late.txt", "notes.txt", "secret.kvp"};
    const int none = Qt::NoModifier;
    QTest::newRow("Enter encrypts") << int(Qt::Key_Return) << none << "notes.txt" << 0 << "sub" << before
                                    << QStringList{"notes.txt"};
    QTest::newRow("keypad Enter decrypts a .kvp")
        << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "secret.kvp" << 1 << "sub" << before
        << QStringList{"secret.kvp"};
    // Enter with nothing selected calls no engine.
    QTest::newRow("Enter without a selection")
        << int(Qt::Key_Return) << none << "" << -1 << "sub" << before << QStringList{};
    QTest::newRow("Shift+Delete wipes") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << "notes.txt" << 4
                                        << "sub" << before << QStringList{"notes.txt"};
    QTest::newRow("Delete alone") << int(Qt::Key_Delete) << none << "notes.txt" << -1 << "sub" << before
                                  << QStringList{"notes.txt"};
    QTest::newRow("F5 reads the folder again")
        << int(Qt::Key_F5) << none << "secret.kvp" << -1 << "sub" << reread << QStringList{"secret.kvp"};
    // The root holds top.txt and the sub folder, and folders get no rows. No selected file is in
    // the new folder, so nothing stays selected.
    QTest::newRow("Alt+Up lists the parent") << int(Qt::Key_Up) << int(Qt::AltModifier) << "notes.txt" << -1
                                             << "" << QStringList{"top.txt"} << QStringList{};
  }
  void keysOnTheList() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, selected);
    QFETCH(int, op);
    QFETCH(QString, listed);
    QFETCH(QStringList, names);
    QFETCH(QStringList, selectedAfter);
    ScratchFolder dir;
    // Removed so that the root listing after Alt+Up is top.txt alone.
    std::filesystem::remove_all(dir.path("config"));
    std::filesystem::create_directory(dir.path("sub"));
    for (const char* name : {"sub/notes.txt", "sub/secret.kvp", "top.txt"}) makeFile(dir.path(name), 1);
    list_->showFolder(QString::fromStdString(dir.path("sub")));
    select(selected.isEmpty() ? QStringList{} : QStringList{selected});
    // late.txt stays unlisted after the cancelled runs, because those do not reread the folder.
    makeFile(dir.path("sub/late.txt"), 1);  // not listed until the folder is read again
    procResult_ = 2;
    details()->setFocus();
    QTest::keyClick(details(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (op < 0) {
      QVERIFY(calls_.empty());
    } else {
      QCOMPARE(calls_.size(), std::size_t(1));
      QCOMPARE(calls_[0].op, op);
      QCOMPARE(calls_[0].files, std::vector<std::string>{dir.path("sub/" + selected.toStdString())});
    }
    const std::string folder = listed.isEmpty() ? dir.dir() : dir.path(listed.toStdString());
    // cleanPath on both sides, since a parent path reached with Alt+Up may be spelled differently
    // from the scratch root.
    QCOMPARE(QDir::cleanPath(list_->folder()), QDir::cleanPath(QString::fromStdString(folder)));
    QCOMPARE(column(0), names);
    std::vector<std::string> paths;
    for (const QString& name : selectedAfter) paths.push_back(dir.path("sub/" + name.toStdString()));
    QCOMPARE(list_->selectedPaths(), paths);
  }

  // F5 keeps the order the list was sorted in.
  void readingAgainKeepsTheSort() {
    ScratchFolder dir;
    std::filesystem::remove_all(dir.path("config"));
    makeFile(dir.path("a.txt"), 30);
    makeFile(dir.path("b.txt"), 10);
    list_->showFolder(QString::fromStdString(dir.dir()));
    // Size, largest first.
    list_->sortBy(1, Qt::DescendingOrder);
    makeFile(dir.path("c.txt"), 20);
    details()->setFocus();
    // F5 rereads with sizes 30, 20 and 10, so the new c.txt lands between a.txt and b.txt.
    QTest::keyClick(details(), Qt::Key_F5);
    QCOMPARE(column(0), (QStringList{"a.txt", "c.txt", "b.txt"}));
    QCOMPARE(list_->sortColumn(), 1);
    QCOMPARE(list_->sortOrder(), Qt::DescendingOrder);
  }

  // Shift+Delete goes through the engine's own wipe question.
  void shiftDeleteAsksBeforeWiping() {
    ScratchFolder dir;
    makeFile(dir.path("kept.txt"), 10);
    // A list built by ShownList has no recording lambda, so Shift+Delete reaches the engine's real
    // wipe question.
    ShownList shown(dir.dir());
    FileListView* list = shown.list;
    auto* view = list->findChild<QTreeView*>("fileListDetails");
    view->selectionModel()->setCurrentIndex(view->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QString question;
    whenModalShown("messageBox", [&](QWidget* widget) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      question = box->text();
      // Answering No must leave the file on disk.
      box->button(QMessageBox::No)->click();
    });
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
    QVERIFY2(question.startsWith("Are you sure you want to wipe 1 file(s)?"), qPrintable(question));
    QVERIFY(kv::test::exists(dir.path("kept.txt")));
  }

  // The name's tooltip is the whole name, however narrow its column;
  // sizes are right-aligned, the other cells left-aligned.
  void namesHaveTooltipsAndSizesAlignRight() {
    ScratchFolder dir;
    std::filesystem::remove_all(dir.path("config"));
    const QString name = "a rather long file name that a narrow column cuts off.txt";
    makeFile(dir.path(name.toStdString()), 5);
    list_->showFolder(QString::fromStdString(dir.dir()));
    // 40 pixels is far narrower than the name, yet the tooltip still holds all of it.
    details()->header()->resizeSection(0, 40);
    for (int c = 0; c < 4; ++c) {
      const QModelIndex cell = model()->index(0, c);
      // Only the name column has a tooltip; other columns return an empty string.
      QCOMPARE(cell.data(Qt::ToolTipRole).toString(), c == 0 ? name : QString());
      QCOMPARE(cell.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
               int(c == 1 ? Qt::AlignRight : Qt::AlignLeft));
    }
  }

  // The first listing with files sizes the columns to their contents
  // (within bounds); widths set before, or changed afterwards, stay.
  void columnsFitTheirContentsAtTheFirstListing() {
    ScratchFolder dir;
    std::filesystem::remove_all(dir.path("config"));
    const QString name = "a name longer than the column's first width.txt";
    makeFile(dir.path(name.toStdString()), 5);
    makeFile(dir.path("b"), 5);
    QHeaderView* header = details()->header();
    const int nameWidth = details()->fontMetrics().horizontalAdvance(name);
    // A missing folder gives no files, so the widths stay at their starting values and fitting
    // waits for a listing with files.
    list_->showFolder(QString::fromStdString(dir.path("no such folder")));  // no files yet
    QCOMPARE(header->sectionSize(0), 150);
    list_->showFolder(QString::fromStdString(dir.dir()));
    QVERIFY2(header->sectionSize(0) > nameWidth, qPrintable(QString::number(header->sectionSize(0))));
    // Fitting to contents is capped at 400 pixels.
    QVERIFY(header->sectionSize(0) <= 400);
    QVERIFY(header->sectionSize(1) > details()->fontMetrics().horizontalAdvance("3,000,000,000"));
    // A width set by hand survives the next listing.
    header->resizeSection(0, 90);
    list_->showFolder(QString::fromStdString(dir.dir()));
    QCOMPARE(header->sectionSize(0), 90);

    FileListView other(window_);
    // Widths set before the first listing also stay. columnWidths gives the four visible columns.
    other.setColumnWidths({60, 100, 70, 80});
    other.showFolder(QString::fromStdString(dir.dir()));
    QCOMPARE(other.columnWidths(), (QList<int>{60, 100, 70, 80}));
  }

  // Through the engine library itself: its wipe question answered No
  // leaves the list alone; answered Yes, the file is wiped and the list
  // read again without it.
  void wipeThroughTheEngine() {
    ScratchFolder dir;
    makeFile(dir.path("doomed.txt"), 100);
    makeFile(dir.path("kept.txt"), 100);
    ShownList shown(dir.dir());
    FileListView* list = shown.list;
    auto* view = list->findChild<QTreeView*>("fileListDetails");
    // Answers No first, then Yes, on the same file. The row is looked up each round, because rows
    // can move when the folder is read again.
    for (const auto& [answer, remains] :
         {std::pair{QMessageBox::No, true}, std::pair{QMessageBox::Yes, false}}) {
      const int row = static_cast<int>(QStringList([&] {
                                         QStringList names;
                                         for (int r = 0; r < view->model()->rowCount(); ++r)
                                           names << view->model()->index(r, 0).data().toString();
                                         return names;
                                       }())
                                           .indexOf("doomed.txt"));
      QVERIFY(row >= 0);
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      QString question;
      // The answer is copied into the callback, which runs later inside the engine's modal box.
      whenModalShown("messageBox", [&, answer = answer](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        question = box->text();
        box->button(answer)->click();
      });
      QVERIFY(list->runCommand(32788));
      QCOMPARE(question, QString("Are you sure you want to wipe 1 file(s)?\n\n    doomed.txt\n\nWiped files "
                                 "cannot be recovered."));
      QCOMPARE(kv::test::exists(dir.path("doomed.txt")), remains);
      // After No both files are still listed. After Yes the folder has been read again and only
      // kept.txt is left.
      QCOMPARE(view->model()->rowCount(), remains ? 2 : 1);
      QCOMPARE(view->model()->index(0, 0).data().toString(), QString(remains ? "doomed.txt" : "kept.txt"));
    }
  }

  // A folder from the tree: the engine's question counts the files under
  // it, its closing box the files done and the folders removed, and the
  // listed folder is read again.
  void wipeAFolderThroughTheEngine() {
    ScratchFolder dir;
    const std::string docs = dir.path("docs");
    std::filesystem::create_directories(docs + "/inner");
    makeFile(docs + "/a.txt", 100);
    makeFile(docs + "/inner/b.txt", 100);
    makeFile(dir.path("kept.txt"), 100);
    ShownList shown(dir.dir());
    FileListView* list = shown.list;
    QStringList boxes;
    whenModalShown("messageBox", [&](QWidget* widget) {
      auto* question = qobject_cast<QMessageBox*>(widget);
      boxes << question->text();
      // Registered inside the first handler, before Yes is clicked, so it is already waiting when
      // the summary box follows the question.
      whenModalShown("messageBox", [&](QWidget* next) {
        auto* summary = qobject_cast<QMessageBox*>(next);
        boxes << summary->text();
        summary->accept();
      });
      question->button(QMessageBox::Yes)->click();
    });
    // Made before the run, so two rows afterwards proves the folder was read again once docs was
    // gone.
    makeFile(dir.path("new.txt"), 1);
    // Operation 4, as in the wipe rows of engineCommands_data.
    list->runOnFolder(QString::fromStdString(docs), 4);
    QCOMPARE(boxes, (QStringList{QString::fromStdString(
                                     "Are you sure you want to wipe 2 file(s)?\n\n    2 files under " + docs +
                                     "\n\nThe folders the wipe leaves empty are removed too."
                                     "\n\nWiped files cannot be recovered."),
                                 "2 files done, 0 skipped, 0 failed.\n\n2 emptied folders removed."}));
    QVERIFY(!kv::test::exists(docs));
    auto* view = list->findChild<QTreeView*>("fileListDetails");
    QCOMPARE(view->model()->rowCount(), 2);  // kept.txt and new.txt
  }

  void listStylesAndLineUp() {
    ScratchFolder dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) makeFile(dir.path(name), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    auto* icons = list_->findChild<QListView*>("fileListIcons");
    std::vector<ListStyle> changes;
    connect(list_, &FileListView::listStyleChanged, [&](ListStyle style) { changes.push_back(style); });
    const struct {
      int command;
      ListStyle style;
      QWidget* shown;
      bool linesUp;
    } cases[] = {{59409, ListStyle::Icon, icons, true},
                 {59408, ListStyle::SmallIcon, icons, true},
                 {59410, ListStyle::List, icons, false},
                 {59411, ListStyle::Report, details(), false}};
    for (const auto& c : cases) {
      QVERIFY(list_->runCommand(c.command));
      QCOMPARE(list_->listStyle(), c.style);
      QVERIFY(c.shown->isVisible());
      // Icons can be moved in the two icon styles only.
      if (!c.linesUp) continue;
      QApplication::processEvents();
      const QModelIndex first = model()->index(0, 0);
      const QPoint home = icons->visualRect(first).topLeft();
      (icons->*moveItem)(QPoint(200, 150), first);
      QApplication::processEvents();
      QVERIFY2(icons->visualRect(first).topLeft() != home, qPrintable(QString::number(c.command)));
      // 59412 must put the moved item back exactly where it started.
      list_->runCommand(59412);
      QApplication::processEvents();
      QCOMPARE(icons->visualRect(first).topLeft(), home);
    }
    // One listStyleChanged per change, in the order of the table.
    QCOMPARE(changes, (std::vector<ListStyle>{ListStyle::Icon, ListStyle::SmallIcon, ListStyle::List,
                                              ListStyle::Report}));
    // The selection is the same in every style.
    select({"b.txt"});
    // The row selected in the details view is already selected in the icon view, because both
    // share the selection.
    list_->setListStyle(ListStyle::List);
    QCOMPARE(icons->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(list_->selectedPaths(), std::vector<std::string>{dir.path("b.txt")});
  }

  // Files dropped from another program run as the Encrypt command does, or
  // as the decryption when every one of them ends in ".kvp"; folders go as
  // they are, URLs that are not local files are left out. The list of the
  // folder is read again afterwards.
  void droppedFilesGoToTheEngine() {
    ScratchFolder dir;
    for (const char* name : {"a.txt", "b.kvp", "C.KVP"}) makeFile(dir.path(name), 10);
    std::filesystem::create_directory(dir.path("folder"));
    list_->showFolder(QString::fromStdString(dir.dir()));
    const auto url = [&dir](const char* name) {
      return QUrl::fromLocalFile(QString::fromStdString(dir.path(name)));
    };
    const struct {
      const char* what;
      QList<QUrl> urls;
      int op;
      std::vector<std::string> files;
    } cases[] = {
        {"plain file", {url("a.txt")}, kv::EncryptWithPassword, {dir.path("a.txt")}},
        {"encrypted files",
         {url("b.kvp"), url("C.KVP")},
         kv::DecryptWithPassword,
         {dir.path("b.kvp"), dir.path("C.KVP")}},
        {"mixed",
         {url("b.kvp"), url("a.txt")},
         kv::EncryptWithPassword,
         {dir.path("b.kvp"), dir.path("a.txt")}},
        {"folder", {url("folder")}, kv::EncryptWithPassword, {dir.path("folder")}},
        {"web address beside a file",
         {QUrl("https://example.org/x.kvp"), url("b.kvp")},
         kv::DecryptWithPassword,
         {dir.path("b.kvp")}},
    };
    for (const auto& c : cases) {
      calls_.clear();
      QMimeData data;
      data.setUrls(c.urls);
      const auto [welcome, taken] = dragAndDrop(details()->viewport(), &data);
      QVERIFY2(welcome && taken, c.what);
      // The run may start after the drop event has returned, so the count is awaited.
      QTRY_COMPARE(calls_.size(), std::size_t(1));
      QCOMPARE(calls_[0].files, c.files);
      QCOMPARE(calls_[0].op, c.op);
    }
    // What the run wrote is listed once it has returned.
    list_->setProcCall([&](const std::vector<std::string>& files, int op, std::uintptr_t owner) {
      calls_.push_back({files, op, owner});
      makeFile(dir.path("a.kvp"), 1);
      return 0;
    });
    QMimeData data;
    data.setUrls({url("a.txt")});
    dragAndDrop(details()->viewport(), &data);
    QTRY_VERIFY(rowOf("a.kvp") >= 0);
  }

  // A drop with no local file in it is refused, on the list and while a run
  // is going on, and nothing runs.
  void dropsWithoutLocalFilesAreRefused() {
    ScratchFolder dir;
    makeFile(dir.path("a.txt"), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    QMimeData text;
    text.setText(QString::fromStdString(dir.path("a.txt")));
    QMimeData web;
    web.setUrls({QUrl("https://example.org/a.txt"), QUrl("ftp://example.org/b.txt")});
    QMimeData empty;
    empty.setUrls({});
    // Plain text, non-file URLs and an empty URL list are all refused when the drag enters and
    // again on the drop.
    for (QMimeData* data : {&text, &web, &empty}) {
      const auto [welcome, taken] = dragAndDrop(details()->viewport(), data);
      QVERIFY(!welcome);
      QVERIFY(!taken);
      QVERIFY(!FileListView::takesDrop(data, nullptr));
    }
    // From this program itself (rows of the list): never a request.
    QMimeData own;
    own.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.path("a.txt")))});
    // takesDrop accepts a local file from an outside source (null) but refuses the same data when
    // the source is the list itself.
    QVERIFY(FileListView::takesDrop(&own, nullptr));
    QVERIFY(!FileListView::takesDrop(&own, list_));
    QVERIFY(!list_->dropFiles(&own, list_));
    // Gives any queued run time to start before checking that none did.
    QTest::qWait(50);
    QVERIFY(calls_.empty());
  }

  // Rows dragged out carry their files' URLs, each once, in the list's
  // order, offered to be copied only.
  void rowsDragOutAsFileUrls() {
    ScratchFolder dir;
    for (const char* name : {"a.txt", "b file.txt", "c.txt"}) makeFile(dir.path(name), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    select({"c.txt", "a.txt"});
    // Every cell of the selected rows, as the view hands them over.
    const QModelIndexList cells = details()->selectionModel()->selectedIndexes();
    // Several cells per row, yet each file gets one URL. They come in list order, a.txt before
    // c.txt, although c.txt was selected first.
    QVERIFY(cells.size() > 2);
    std::unique_ptr<QMimeData> data(model()->mimeData(cells));
    QVERIFY(data->hasFormat("text/uri-list"));
    QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(dir.path("a.txt"))),
                                        QUrl::fromLocalFile(QString::fromStdString(dir.path("c.txt")))}));
    select({"b file.txt"});
    data.reset(model()->mimeData(details()->selectionModel()->selectedIndexes()));
    QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(dir.path("b file.txt")))});
    // Copy is the only drag action offered, in the model and in both views.
    QCOMPARE(model()->supportedDragActions(), Qt::DropActions(Qt::CopyAction));
    QVERIFY(model()->flags(model()->index(0, 0)) & Qt::ItemIsDragEnabled);
    for (auto* view : {static_cast<QAbstractItemView*>(details()),
                       static_cast<QAbstractItemView*>(list_->findChild<QListView*>("fileListIcons"))}) {
      QVERIFY(view->dragEnabled());
      QCOMPARE(view->defaultDropAction(), Qt::CopyAction);
    }
  }

  // Files made, renamed or removed by others show within a second, with
  // the sort and the selection of the files still there kept.
  void theListFollowsItsFolder() {
    ScratchFolder dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) makeFile(dir.path(name), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    list_->sortBy(0, Qt::DescendingOrder);
    select({"b.txt"});
    makeFile(dir.path("d.txt"), 1);
    std::filesystem::remove(dir.path("c.txt"));
    // Name descending: d.txt is new and c.txt is gone. The 2000 ms timeout allows for the
    // one-second delay.
    QTRY_COMPARE_WITH_TIMEOUT(column(0), (QStringList{"d.txt", "b.txt", "a.txt"}), 2000);
    QCOMPARE(list_->selectedPaths(), std::vector<std::string>{dir.path("b.txt")});
    QCOMPARE(list_->sortColumn(), 0);
    QCOMPARE(list_->sortOrder(), Qt::DescendingOrder);
    // A rename shows as the old name gone and e.txt at the top.
    std::filesystem::rename(dir.path("a.txt"), dir.path("e.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(column(0), (QStringList{"e.txt", "d.txt", "b.txt"}), 2000);
    QCOMPARE(list_->selectedPaths(), std::vector<std::string>{dir.path("b.txt")});
    // The rows stay where they were scrolled.
    for (int i = 0; i < 80; ++i) makeFile(dir.path("many" + std::to_string(i)), 1);
    // 3 files plus 80 new ones.
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 83, 2000);
    details()->verticalScrollBar()->setValue(details()->verticalScrollBar()->maximum() / 2);
    const int scrolled = details()->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    makeFile(dir.path("zz.txt"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 84, 2000);
    // The scroll position is the same after the reread that brought zz.txt.
    QCOMPARE(details()->verticalScrollBar()->value(), scrolled);
    // Another folder listed: the first one is no longer followed.
    ScratchFolder other;
    list_->showFolder(QString::fromStdString(other.dir()));
    // A change in the folder no longer listed must not show. The new folder has no files, so the
    // list stays empty.
    makeFile(dir.path("f.txt"), 1);
    QTest::qWait(500);
    QCOMPARE(column(0), QStringList());
  }

  // A folder that keeps changing is still read while it does.
  void aSteadyStreamOfChangesStillShows() {
    ScratchFolder dir;
    list_->showFolder(QString::fromStdString(dir.dir()));
    int shownWhileChanging = 0;
    for (int i = 0; i < 30; ++i) {
      makeFile(dir.path("file" + std::to_string(i)), 1);
      QTest::qWait(50);
      // The count is read after each 50 ms wait; the last value must be above zero, so reads
      // happen while the files keep coming, not only once they stop.
      shownWhileChanging = model()->rowCount();
    }
    QVERIFY2(shownWhileChanging > 0, "nothing was read while files kept coming");
    QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 30, 2000);
  }

  // While the engine runs the folder is not read (its dialogs and the
  // list's rows stay as they are); what changed is read once it returns.
  void changesDuringARunAreReadAfterIt() {
    ScratchFolder dir;
    makeFile(dir.path("a.txt"), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    QStringList during;
    list_->setProcCall([&](const std::vector<std::string>&, int, std::uintptr_t) {
      makeFile(dir.path("b.txt"), 1);
      // The wait runs the event loop for 600 ms inside the run, yet the rows must still be a.txt
      // alone.
      QTest::qWait(600);  // the engine pumps events meanwhile
      during = column(0);
      return 0;
    });
    list_->runCommand(kv::app::command::kPreferences);
    QCOMPARE(during, QStringList{"a.txt"});
    // The command with op 5 never rereads the folder by itself (see engineCommands_data), so b.txt
    // appearing here comes from the folder being followed once the run returns.
    QTRY_COMPARE_WITH_TIMEOUT(column(0), (QStringList{"a.txt", "b.txt"}), 2000);
  }

  // A run tells which files it finished, when it finished any.
  void finishedRunsNameTheirFiles() {
    ScratchFolder dir;
    makeFile(dir.path("a.txt"), 1);
    list_->showFolder(QString::fromStdString(dir.dir()));
    QSignalSpy finished(list_, &FileListView::runFinished);
    std::vector<std::string> outputs{dir.path("a.kvp")};
    list_->setReportingProcCall(
        [&](const std::vector<std::string>&, int, std::uintptr_t, std::vector<std::string>& written) {
          // The files the run reports as written, handed back through `written`.
          written = outputs;
          return 0;
        });
    select({"a.txt"});
    list_->runCommand(kv::app::command::kEncryptWithPassword);
    QCOMPARE(finished.size(), 1);
    // runFinished carries the operation and the written paths as a string list.
    QCOMPARE(finished[0][0].toInt(), int(kv::EncryptWithPassword));
    QCOMPARE(finished[0][1].toStringList(), QStringList{QString::fromStdString(dir.path("a.kvp"))});
    outputs.clear();  // cancelled, or nothing done
    list_->runCommand(kv::app::command::kEncryptWithPassword);
    // An empty `written` emits nothing, so the count stays at 1.
    QCOMPARE(finished.size(), 1);
  }
};

int main(int argc, char** argv) {
  // Qt wants a private runtime folder; the tests get their own.
  char runtime[] = "/tmp/kvapp-runtime-XXXXXX";
  // If mkdtemp fails, the variable is left unset and the tests still run.
  if (::mkdtemp(runtime) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  QApplication app(argc, argv);
  FileListViewTest test;
  const int result = QTest::qExec(&test, argc, argv);
  std::error_code ignored;
  // The error_code overload never throws, so the exit status is QTest's result alone.
  std::filesystem::remove_all(runtime, ignored);
  return result;
}

#include "file_list_view_test.moc"
