#pragma once

#include <QFrame>

namespace kv::app {

// The question the first start asks over the file list: whether to add
// Korvessan to the file managers' right-click menus. It waits there without
// blocking anything; "Add" (addMenusButton) and "Don't add"
// (declineMenusButton) answer it and hide the bar.
class MenuOfferBar : public QFrame {
  Q_OBJECT
 public:
  explicit MenuOfferBar(QWidget* parent);

 Q_SIGNALS:
  void addChosen();
  void declined();
};

}  // namespace kv::app
