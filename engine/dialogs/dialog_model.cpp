/*
 * Drives dialogs and property sheets without a screen. attach resets a dialog's ended flag and
 * result, buttonClicked routes clicks to OK, Cancel or onCommand, and EndDialog only records the
 * outcome for the host to read. A sheet initialises each page the first time it is shown and lets
 * the current page refuse to be left.
 */
#include "engine/dialogs/dialog_model.h"

namespace kv {

void checkRadioButton(DialogControls& controls, const std::vector<int>& ids, int id) {
  for (int each : ids) controls.setChecked(each, each == id);
}

int DialogModel::DoModal(Host& host) { return host.runDialog(*this, owner_); }

void DialogModel::attach(Host& host, DialogControls& controls) {
  host_ = &host;
  controls_ = &controls;
  ended_ = false;
  // The result defaults to Cancel (2) until a handler calls EndDialog.
  result_ = IDCANCEL;
}

void DialogModel::buttonClicked(int id) {
  // Once the dialog has ended, further clicks are ignored.
  if (ended_) return;
  if (id == IDOK) {
    OnOK();
  } else if (id == IDCANCEL) {
    OnCancel();
  } else {
    onCommand(id);
  }
}

void DialogModel::EndDialog(int result) {
  ended_ = true;
  result_ = result;
}

int PropertySheetModel::DoModal(Host& host) { return host.runPropertySheet(*this, parent_); }

void PropertySheetModel::attachPage(int index, Host& host, DialogControls& controls) {
  page(index).attach(host, controls);
}

void PropertySheetModel::start() {
  ended_ = false;
  result_ = IDCANCEL;
  // An out-of-range start page falls back to page 0. Example: a start page of 5 with 3 pages shows
  // page 0.
  show(startPage_ >= 0 && startPage_ < pageCount() ? startPage_ : 0);
}

void PropertySheetModel::show(int index) {
  PropertyPageModel& next = page(index);
  active_ = index;
  // initDialog runs once per page; OnSetActive runs on every showing.
  if (!next.shown_) {
    next.shown_ = true;
    next.initDialog();
  }
  next.OnSetActive();
}

bool PropertySheetModel::setActivePage(int index) {
  if (ended_ || index < 0 || index >= pageCount()) return false;
  if (index == active_) return true;
  if (active_ >= 0 && !page(active_).OnKillActive()) return false;
  show(index);
  return true;
}

bool PropertySheetModel::pressOk() {
  if (ended_) return false;
  // The current page can veto OK just as it can veto a page switch.
  if (active_ >= 0 && !page(active_).OnKillActive()) return false;
  for (PropertyPageModel* each : pages_) {
    // Pages never shown skip OnOK; the rest run in page order.
    if (each->shown_) each->OnOK();
  }
  ended_ = true;
  result_ = IDOK;
  return true;
}

void PropertySheetModel::pressCancel() {
  if (ended_) return;
  ended_ = true;
  result_ = IDCANCEL;
}

}  // namespace kv
