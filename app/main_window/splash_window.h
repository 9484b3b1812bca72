#pragma once

#include <QPixmap>
#include <QWidget>

namespace kv::app {

// The window shown for a moment while the program starts: one picture,
// 412 x 231 pixels, centred over the main window (and kept there while the
// window is shown, placed or moved). It goes after 750 ms, or
// at the first key press or mouse click anywhere in the program, which it
// swallows. At most one exists.
class SplashWindow : public QWidget {
 public:
  static constexpr int kWidth = 412;
  static constexpr int kHeight = 231;
  static constexpr int kShownMilliseconds = 750;

  // Shows the splash window over `owner` unless one is already shown.
  static void show(QWidget* owner);
  // The splash window on screen, or nullptr.
  static SplashWindow* current();
  // The picture: the program's icon and name, drawn here.
  static QPixmap picture();

  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit SplashWindow(QWidget* owner);
  ~SplashWindow() override;
  void dismiss();
  void centre();

  QPixmap picture_;
  QWidget* owner_;
};

}  // namespace kv::app
