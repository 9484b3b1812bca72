#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/dialogs/dialog_controls.h"
#include "engine/job/host.h"

namespace kv {

class HexKeyEditor;

// A dialog's behaviour without a screen. The host (Qt view or scripted
// host) builds the controls from dialogTemplate(), binds them with
// attach(), calls initDialog() once, then forwards the person's actions:
// buttonClicked() for push buttons, check boxes and radio buttons (after
// the control's own state changed), focusReceived(), and spinChanging()
// before a spin moves. The dialog ends when a handler calls EndDialog().
class DialogModel {
 public:
  explicit DialogModel(WindowRef owner) : owner_(owner) {}
  virtual ~DialogModel() = default;
  DialogModel(const DialogModel&) = delete;
  DialogModel& operator=(const DialogModel&) = delete;

  virtual const DialogTemplate& dialogTemplate() const = 0;
  // The hex editor behind control `id`, if the dialog has one there.
  virtual HexKeyEditor* hexEditor(int /*id*/) { return nullptr; }

  // Runs the dialog modally through `host`: 1 (OK) or 2 (Cancel).
  int DoModal(Host& host);

  void attach(Host& host, DialogControls& controls);
  void initDialog() { OnInitDialog(); }
  void buttonClicked(int id);
  void focusReceived(int id) { onFocus(id); }
  // `position` is the spin's position before the change, `delta` the step
  // the person asked for. Returns false when the change is refused.
  bool spinChanging(int id, int position, int delta) { return onSpinChange(id, position, delta); }
  // The person changed the text of edit `id` (typed or pasted it; not a
  // text the dialog set).
  void textEdited(int id) { onTextEdited(id); }

  bool ended() const { return ended_; }
  int result() const { return result_; }
  WindowRef owner() const { return owner_; }
  // The window of the running dialog, as the host knows it (owner of the
  // dialog's own message boxes and file dialogs).
  void setWindow(WindowRef window) { window_ = window; }
  WindowRef window() const { return window_; }

 protected:
  virtual void OnInitDialog() {}
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  virtual void onCommand(int /*id*/) {}
  virtual void onFocus(int /*id*/) {}
  virtual bool onSpinChange(int /*id*/, int /*position*/, int /*delta*/) { return true; }
  virtual void onTextEdited(int /*id*/) {}

  void EndDialog(int result);
  Host& host() const { return *host_; }
  DialogControls& controls() const { return *controls_; }
  bool attached() const { return controls_ != nullptr; }

 private:
  WindowRef owner_ = 0;
  WindowRef window_ = 0;
  Host* host_ = nullptr;
  DialogControls* controls_ = nullptr;
  bool ended_ = false;
  int result_ = IDCANCEL;
};

// One page of a property sheet. The sheet initialises a page the first
// time it is shown; OnKillActive decides whether it may be left; the
// sheet's OK calls OnOK of every page that was shown, in page order.
class PropertyPageModel : public DialogModel {
 public:
  using DialogModel::DialogModel;
  bool shown() const { return shown_; }

 protected:
  friend class PropertySheetModel;
  virtual bool OnKillActive() { return true; }
  virtual void OnSetActive() {}
  // The page's part of the sheet's OK (the page's controls still exist).
  void OnOK() override {}

 private:
  bool shown_ = false;
};

// A modal property sheet: its pages, the current page, OK and Cancel.
class PropertySheetModel {
 public:
  PropertySheetModel(std::string caption, WindowRef parent) : caption_(std::move(caption)), parent_(parent) {}
  virtual ~PropertySheetModel() = default;
  PropertySheetModel(const PropertySheetModel&) = delete;
  PropertySheetModel& operator=(const PropertySheetModel&) = delete;

  const std::string& caption() const { return caption_; }
  WindowRef parent() const { return parent_; }
  int pageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPageModel& page(int index) { return *pages_.at(static_cast<size_t>(index)); }
  int activePage() const { return active_; }

  // Runs the sheet modally through `host`: 1 (OK) or 2 (Cancel).
  int DoModal(Host& host);

  // Host side: bind every page, then show the first page.
  void attachPage(int index, Host& host, DialogControls& controls);
  void start();
  // Switching pages: refused (false) when the current page may not be left.
  bool setActivePage(int index);
  // OK: the current page must allow leaving; then every shown page's OnOK
  // runs in page order and the sheet ends with 1. False when refused.
  bool pressOk();
  void pressCancel();

  bool ended() const { return ended_; }
  int result() const { return result_; }

 protected:
  void addPage(PropertyPageModel* page) { pages_.push_back(page); }
  void setStartPage(int index) { startPage_ = index; }

 private:
  void show(int index);

  std::string caption_;
  WindowRef parent_;
  std::vector<PropertyPageModel*> pages_;
  int active_ = -1;
  int startPage_ = 0;
  bool ended_ = false;
  int result_ = IDCANCEL;
};

}  // namespace kv
