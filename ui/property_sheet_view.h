#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "ui/control_widgets.h"

class QTabWidget;

namespace kv {
class Host;
class PropertySheetModel;
}  // namespace kv

namespace kv::ui {

// A property sheet: one tab per page, each built from its page's template,
// with OK and Cancel below. Tab changes and OK go through the sheet model;
// a refused change puts the tab back.
class PropertySheetView : public QDialog {
 public:
  PropertySheetView(PropertySheetModel& sheet, QWidget* parent);

  // Binds every page and shows the first one.
  void prepare(Host& host);
  // prepare(), then the sheet runs modally: 1 (OK) or 2 (Cancel).
  int run(Host& host);
  QTabWidget* tabs() const { return tabs_; }

 protected:
  void reject() override;

 private:
  void closeIfEnded();

  PropertySheetModel& sheet_;
  QTabWidget* tabs_;
  std::vector<std::unique_ptr<ControlWidgets>> pageControls_;
  int shownTab_ = 0;
};

}  // namespace kv::ui
