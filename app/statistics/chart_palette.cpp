/*
 * Recolours a QChartView's chart from the view's palette. paintChartFromPalette applies the
 * colours once; followPalette applies them now and installs a PaletteFollower, which applies them
 * again at each palette change of the view.
 */
#include "app/statistics/chart_palette.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QLegend>
#include <QPalette>

namespace kv::app {

namespace {

// Repaints the chart in the new colours when the desktop's palette changes
// while the window is open.
class PaletteFollower : public QObject {
 public:
  // The view is the follower's QObject parent, so the follower is deleted with the view.
  explicit PaletteFollower(QChartView* view) : QObject(view), view_(view) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ && event->type() == QEvent::PaletteChange) paintChartFromPalette(view_);
    // Returning false lets the view still handle the palette change itself.
    return false;
  }

 private:
  QChartView* view_;
};

}  // namespace

void paintChartFromPalette(QChartView* view) {
  QChart* chart = view->chart();
  const QPalette& palette = view->palette();
  const QColor text = palette.color(QPalette::Text);
  const QColor lines = palette.color(QPalette::Mid);
  chart->setBackgroundBrush(palette.brush(QPalette::Base));
  chart->setBackgroundPen(Qt::NoPen);
  // With the plot area's own background hidden, the chart's Base brush shows behind the plot.
  chart->setPlotAreaBackgroundVisible(false);
  chart->setTitleBrush(text);
  chart->legend()->setLabelColor(text);
  for (QAbstractAxis* axis : chart->axes()) {
    axis->setLabelsColor(text);
    axis->setTitleBrush(text);
    axis->setLinePenColor(lines);
    axis->setGridLineColor(lines);
  }
  view->setBackgroundBrush(palette.brush(QPalette::Base));
}

void followPalette(QChartView* view) {
  view->installEventFilter(new PaletteFollower(view));
  paintChartFromPalette(view);
}

}  // namespace kv::app
