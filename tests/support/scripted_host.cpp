/*
 * Implements the test host declared alongside. Each Host call is recorded and, where a reply is
 * needed, answered from the next queued answer or script, so a test queues replies, runs the
 * engine, then reads the records. All queues and records sit behind one mutex, which the progress
 * view below also takes when it writes the shared Progress record. Dialogs and sheets run
 * synchronously: a control table is built from each template, the model is attached and
 * initialised, and the queued script drives it before the result is read.
 */
#include "support/scripted_host.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kv::test {

// Writes each call into the owning host's Progress record under the host's mutex, so tests read
// the same state through ScriptedHost::progress(); the host must outlive every view it creates.
class ScriptedProgressView : public ProgressView {
 public:
  explicit ScriptedProgressView(ScriptedHost& host) : host_(host) {}
  // Marks the record as destroyed rather than clearing it, so a test can still inspect the final
  // texts after the engine drops the view.
  ~ScriptedProgressView() override {
    update([](auto& p) { p.destroyed = true; });
  }
  WindowRef handle() const override { return ScriptedHost::kProgressHandle; }
  void setTitle(const std::string& text) override {
    update([&](auto& p) { p.title = text; });
  }
  void setCountText(const std::string& text) override {
    update([&](auto& p) {
      p.countText = text;
      p.countHistory.push_back(text);
    });
  }
  void setPathText(const std::string& text) override {
    update([&](auto& p) {
      p.pathText = text;
      p.pathHistory.push_back(text);
    });
  }
  void setOperationText(const std::string& text) override {
    update([&](auto& p) { p.operationText = text; });
  }
  void setPercentRange(int low, int high) override {
    update([&](auto& p) {
      p.percentLow = low;
      p.percentHigh = high;
    });
  }
  void setPercent(int position) override {
    update([&](auto& p) {
      p.percent = position;
      p.percentHistory.push_back(position);
    });
  }
  // A new file range restarts the step count, so filesStepped counts only the steps since the last
  // range was set.
  void setFileRange(int count) override {
    update([&](auto& p) {
      p.fileRange = count;
      p.filesStepped = 0;
    });
  }
  void setBytes(uint64_t done, uint64_t total) override {
    update([&](auto& p) { p.bytesHistory.emplace_back(done, total); });
  }
  void stepFile() override {
    update([](auto& p) { ++p.filesStepped; });
  }
  void setCancelEnabled(bool enabled) override {
    update([&](auto& p) { p.cancelEnabled = enabled; });
  }
  void setVisible(bool visible) override {
    update([&](auto& p) { p.visible = visible; });
  }
  void centreOnOwner() override {}
  // Stored on the host, not the view, so pressCancel can reach it from the test.
  void setCancelHandler(std::function<void()> handler) override {
    std::lock_guard<std::mutex> guard(host_.mutex_);
    host_.cancelHandler_ = std::move(handler);
  }

 private:
  template <class F>
  void update(F&& f) {
    std::lock_guard<std::mutex> guard(host_.mutex_);
    f(host_.progress_);
  }
  ScriptedHost& host_;
};

ScriptedHost::~ScriptedHost() {
  // After a fatal failure the test stopped early, so its unused answers
  // say nothing new.
  if (testing::Test::HasFatalFailure()) return;
  const std::string left = leftovers();
  if (!left.empty()) ADD_FAILURE() << "the scripted host was destroyed with unused " << left;
}

std::string ScriptedHost::leftovers() const {
  std::lock_guard<std::mutex> guard(mutex_);
  // Each queue paired with its noun; message boxes with only an Ok button never take answers, so
  // answers queued for them end up reported here.
  const std::pair<size_t, const char*> queues[] = {
      {answers_.size(), "message-box answer"},     {saveAnswers_.size(), "save-dialog answer"},
      {openAnswers_.size(), "open-dialog answer"}, {folderAnswers_.size(), "folder-dialog answer"},
      {dialogScripts_.size(), "dialog script"},    {sheetScripts_.size(), "property-sheet script"},
  };
  std::ostringstream out;
  for (const auto& [count, what] : queues) {
    if (count == 0) continue;
    // A separator goes only after the first entry: with counts 2, 0 and 1 for the first three
    // queues the result reads "2 message-box answers, 1 open-dialog answer".
    if (out.tellp() > 0) out << ", ";
    out << count << ' ' << what << (count == 1 ? "" : "s");
  }
  return out.str();
}

void ScriptedHost::queueAnswer(MessageAnswer answer) {
  std::lock_guard<std::mutex> guard(mutex_);
  answers_.push_back(answer);
}
void ScriptedHost::queueSaveDialog(std::optional<std::string> path) {
  std::lock_guard<std::mutex> guard(mutex_);
  saveAnswers_.push_back(std::move(path));
}
void ScriptedHost::queueOpenDialog(std::optional<std::string> path) {
  std::lock_guard<std::mutex> guard(mutex_);
  openAnswers_.push_back(std::move(path));
}
void ScriptedHost::queueFolder(std::optional<std::string> path) {
  std::lock_guard<std::mutex> guard(mutex_);
  folderAnswers_.push_back(std::move(path));
}

std::vector<RecordedMessage> ScriptedHost::messages() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return messages_;
}
void ScriptedHost::notice(const std::string& text) {
  std::lock_guard<std::mutex> guard(mutex_);
  notices_ += text;
}
std::string ScriptedHost::noticeText() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return notices_;
}
std::vector<FileDialogRequest> ScriptedHost::saveRequests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return saveRequests_;
}
std::vector<FileDialogRequest> ScriptedHost::openRequests() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return openRequests_;
}
std::vector<std::pair<WindowRef, bool>> ScriptedHost::enableNotices() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return enableNotices_;
}
ScriptedHost::Progress ScriptedHost::progress() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return progress_;
}

void ScriptedHost::pressCancel() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The handler is copied under the lock and called after it is released, because std::mutex is
    // not recursive and a handler that calls back into the host would otherwise deadlock.
    handler = cancelHandler_;
  }
  if (handler) handler();
}

MessageAnswer ScriptedHost::messageBox(const std::string& text, const std::string& caption,
                                       MessageButtons buttons, MessageIcon icon, WindowRef owner) {
  std::lock_guard<std::mutex> guard(mutex_);
  messages_.push_back({text, caption, buttons, icon, owner});
  // Ok-only boxes return Ok without taking a queued answer; other boxes take the front answer, or
  // defaultAnswer when the queue is empty.
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  if (answers_.empty()) return defaultAnswer;
  const MessageAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::unique_ptr<ProgressView> ScriptedHost::createProgressView(WindowRef) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Each new view starts a fresh record, so histories from an earlier progress window do not
    // carry over.
    progress_ = Progress{};
    progress_.created = true;
  }
  return std::make_unique<ScriptedProgressView>(*this);
}

void ScriptedHost::pumpEvents(std::chrono::milliseconds) {
  // Runs without the lock held, so onPump may call pressCancel or any other host method; the time
  // budget is ignored.
  if (onPump) onPump(*this);
}

namespace {
std::optional<std::string> popAnswer(std::deque<std::optional<std::string>>& queue) {
  if (queue.empty()) return std::nullopt;
  auto answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}
}  // namespace

std::optional<std::string> ScriptedHost::saveFileDialog(const FileDialogRequest& request) {
  std::lock_guard<std::mutex> guard(mutex_);
  saveRequests_.push_back(request);
  return popAnswer(saveAnswers_);
}
std::optional<std::string> ScriptedHost::openFileDialog(const FileDialogRequest& request) {
  std::lock_guard<std::mutex> guard(mutex_);
  openRequests_.push_back(request);
  return popAnswer(openAnswers_);
}
std::optional<std::string> ScriptedHost::browseForFolder(const std::string& title, WindowRef) {
  std::lock_guard<std::mutex> guard(mutex_);
  folderTitles_.push_back(title);
  return popAnswer(folderAnswers_);
}
void ScriptedHost::postEnableNotice(WindowRef owner, bool enable) {
  std::lock_guard<std::mutex> guard(mutex_);
  enableNotices_.emplace_back(owner, enable);
}
bool ScriptedHost::topLevelWindowExists(const std::string& title) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (const auto& t : existingWindowTitles) {
    if (t == title) return true;
  }
  return false;
}

void ScriptedHost::queueDialog(std::function<void(ScriptedDialog&)> script) {
  std::lock_guard<std::mutex> guard(mutex_);
  dialogScripts_.push_back(std::move(script));
}
void ScriptedHost::queueSheet(std::function<void(ScriptedSheet&)> script) {
  std::lock_guard<std::mutex> guard(mutex_);
  sheetScripts_.push_back(std::move(script));
}
std::vector<WindowRef> ScriptedHost::dialogParents() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return dialogParents_;
}

std::vector<int> ScriptedHost::dialogsRun() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return dialogsRun_;
}
std::vector<std::string> ScriptedHost::folderTitles() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return folderTitles_;
}
int ScriptedHost::waitCursorCalls() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return waitCursorCalls_;
}
void ScriptedHost::setWaitCursor(bool busy) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Only turning the wait cursor on is counted; turning it off is ignored.
  if (busy) ++waitCursorCalls_;
}

int ScriptedHost::runDialog(DialogModel& dialog, WindowRef parent) {
  std::function<void(ScriptedDialog&)> script;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    dialogsRun_.push_back(dialog.dialogTemplate().id);
    dialogParents_.push_back(parent);
    // The script is taken while locked but run after the lock is released, because scripts call
    // back into the host.
    if (!dialogScripts_.empty()) {
      script = std::move(dialogScripts_.front());
      dialogScripts_.pop_front();
    }
  }
  ControlTable table(dialog.dialogTemplate());
  dialog.attach(*this, table);
  // Nested dialogs get distinct handles: the first gets kDialogHandle + 1, a dialog opened from
  // its script gets + 2, and the depth drops again once each returns.
  dialog.setWindow(kDialogHandle + static_cast<WindowRef>(++dialogDepth_));
  dialog.initDialog();
  ScriptedDialog driver(dialog, table);
  if (script) {
    script(driver);
  }
  --dialogDepth_;
  // A dialog still open after its script counts as cancelled; it fails the test only when a script
  // was queued, so unscripted dialogs cancel silently.
  if (!dialog.ended()) {
    if (script) ADD_FAILURE() << "dialog " << dialog.dialogTemplate().id << " was left open by its script";
    return IDCANCEL;
  }
  return dialog.result();
}

int ScriptedHost::runPropertySheet(PropertySheetModel& sheet, WindowRef) {
  std::function<void(ScriptedSheet&)> script;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Sheets are logged as -1 and their parent is not added to dialogParents_.
    dialogsRun_.push_back(-1);
    if (!sheetScripts_.empty()) {
      script = std::move(sheetScripts_.front());
      sheetScripts_.pop_front();
    }
  }
  std::vector<ControlTable> tables;
  // All tables are built before any page is attached, and the reserve keeps the vector from
  // reallocating while it grows, so the references given to the pages stay valid.
  tables.reserve(static_cast<size_t>(sheet.pageCount()));
  for (int i = 0; i < sheet.pageCount(); ++i) tables.emplace_back(sheet.page(i).dialogTemplate());
  for (int i = 0; i < sheet.pageCount(); ++i) {
    sheet.attachPage(i, *this, tables[static_cast<size_t>(i)]);
    // Page handles start at kDialogHandle + 0x10 whatever the dialog depth, so page 2 gets 0x7112.
    sheet.page(i).setWindow(kDialogHandle + 0x10 + static_cast<WindowRef>(i));
  }
  sheet.start();
  ScriptedSheet driver(sheet, tables);
  if (script) script(driver);
  // An open sheet is closed through its own Cancel before result() is read; as with dialogs, only
  // a scripted sheet fails the test.
  if (!sheet.ended()) {
    if (script) ADD_FAILURE() << "a property sheet was left open by its script";
    sheet.pressCancel();
  }
  return sheet.result();
}

}  // namespace kv::test
