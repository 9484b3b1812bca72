#pragma once

class QChartView;

namespace kv::app {

// Gives the view's chart the colours of the view's palette (background,
// texts, axis lines and grid) instead of the chart theme's fixed light
// ones, now and whenever the palette changes. Axes added later take the
// theme's colours again: call paintChartFromPalette after adding them.
void followPalette(QChartView* view);
void paintChartFromPalette(QChartView* view);

}  // namespace kv::app
