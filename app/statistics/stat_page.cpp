/*
 * Builds a statistics dialog with two tab pages, DialogBits and DialogBytes, over one
 * ByteStatistics. Each page lays out its charts and value labels once, in its constructor; its
 * fill method empties the charts, rebuilds their series and axes, and rewrites every label.
 * StatPage fills only the page on show: the current tab when DoModal starts, then whichever tab
 * becomes current, so a page is filled again at each switch. Charts take palette colours through
 * chart_palette, applied again after each rebuild because new axes come with the theme's colours.
 */
#include "app/statistics/stat_page.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "app/statistics/chart_palette.h"
#include "shared/five_digit_format.h"
#include "shared/statistics_figures.h"
#include "ui/icons.h"
#include "ui/screen_fit.h"

namespace kv::app {

namespace {

// An id becomes an object name as its decimal text, e.g. 1085 gives "1085".
QString idName(int id) { return QString::number(id); }

// The cast to qulonglong selects the unsigned 64-bit overload of QString::number.
QString number(uint64_t value) { return QString::number(static_cast<qulonglong>(value)); }

QString fiveDigits(double value) { return QString::fromStdString(formatFiveDigits(value)); }

// A value label that shows a figure; its text is replaced at every fill.
QLabel* valueLabel(int id, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(idName(id));
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setFrameShape(QFrame::StyledPanel);
  label->setFrameShadow(QFrame::Sunken);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The minimum width holds ten zero digits plus 8 pixels, room for a count of up to ten digits.
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString(10, '0')) + 8);
  return label;
}

QChartView* chartView(int id, const QString& name, QWidget* parent) {
  auto* chart = new QChart;
  chart->legend()->setVisible(false);
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart->setBackgroundRoundness(0);
  auto* view = new QChartView(chart, parent);
  view->setObjectName(idName(id));
  view->setRenderHint(QPainter::Antialiasing, false);
  view->setFrameShape(QFrame::StyledPanel);
  view->setAccessibleName(name);
  // The view's drawing surface takes the focus, not the view itself.
  view->viewport()->setAccessibleName(name);
  // Paints the empty chart once; each fill paints it again after adding axes.
  followPalette(view);
  return view;
}

// Empties the chart of its series and axes before it is drawn anew.
void clearChart(QChart* chart) {
  // removeAllSeries deletes the series along with their bar sets. removeAxis only detaches an axis
  // and returns it to the caller, hence the delete, so repeated fills do not pile up axes.
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }
}

// A count axis from 0 with whole-number ticks: 1, 2 or 5 times a power of
// ten, about five of them.
QValueAxis* countAxis(double largest) {
  auto* axis = new QValueAxis;
  // Largest 7 gives raw 1.4 and magnitude 1; step 1 falls short of 1.4, so the step is 2 and the
  // top is 8. Largest 1234 gives raw 246.8, magnitude 100, step 500 and top 1500. Up to 5 the step
  // stays 1, and a largest of 0 still gets a top of 1.
  double step = 1;
  if (largest > 5) {
    const double raw = largest / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    step = magnitude;
    // raw is always below ten times magnitude, so factor 10 always ends the loop; the step is the
    // first of 1, 2, 5 or 10 times magnitude that reaches raw.
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
      step = factor * magnitude;
      if (step >= raw) break;
    }
  }
  // The max keeps at least one step of range; the ceil rounds the top up to the next whole step at
  // or above largest.
  const double top = std::max(step, std::ceil(largest / step) * step);
  axis->setRange(0, top);
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  axis->setTickInterval(step);
  // From ten million upward, labels use three significant digits to stay short.
  axis->setLabelFormat(top >= 1e7 ? "%.3g" : "%.0f");
  axis->setMinorTickCount(0);
  return axis;
}

}  // namespace

DialogBits::DialogBits(QWidget* parent) : QWidget(parent) {
  setObjectName("page153");
  bitChart_ = chartView(1085, "Bytes with the bit set", this);
  bitChart_->setMinimumSize(420, 240);
  zeroOneChart_ = chartView(1097, "Bits", this);
  zeroOneChart_->setMinimumSize(240, 170);

  // The bit table: one row per bit position, lsb first.
  static const int kCountIds[8] = {1094, 1093, 1092, 1091, 1090, 1089, 1088, 1095};
  static const int kPercentIds[8] = {1108, 1107, 1106, 1105, 1104, 1103, 1102, 1096};
  auto* bitTable = new QGridLayout;
  bitTable->addWidget(new QLabel("Count", this), 0, 1, Qt::AlignCenter);
  bitTable->addWidget(new QLabel("%", this), 0, 2, Qt::AlignCenter);
  for (int k = 0; k < 8; ++k) {
    // Rows 1 to 8 hold bits 0 to 7; only the first and last rows add lsb and msb.
    const QString row = k == 0 ? "lsb  0" : k == 7 ? "msb  7" : QString::number(k);
    bitTable->addWidget(new QLabel(row, this), k + 1, 0, Qt::AlignRight);
    counts_[k] = valueLabel(kCountIds[k], this);
    counts_[k]->setAccessibleName("Count " + row);
    percents_[k] = valueLabel(kPercentIds[k], this);
    percents_[k]->setAccessibleName("% " + row);
    bitTable->addWidget(counts_[k], k + 1, 1);
    bitTable->addWidget(percents_[k], k + 1, 2);
  }
  // Rows 0 to 8 are in use; the empty row 9 takes the spare height, holding the table at the top.
  // Row 3 does the same in the small table below.
  bitTable->setRowStretch(9, 1);

  // The small table: zero bits and one bits.
  auto* zeroOneTable = new QGridLayout;
  zeroOneTable->addWidget(new QLabel("Count", this), 0, 1, Qt::AlignCenter);
  zeroOneTable->addWidget(new QLabel("%", this), 0, 2, Qt::AlignCenter);
  zeros_ = valueLabel(1098, this);
  zeroPercent_ = valueLabel(1100, this);
  ones_ = valueLabel(1099, this);
  onePercent_ = valueLabel(1101, this);
  zeros_->setAccessibleName("Count 0");
  zeroPercent_->setAccessibleName("% 0");
  ones_->setAccessibleName("Count 1");
  onePercent_->setAccessibleName("% 1");
  zeroOneTable->addWidget(new QLabel("0", this), 1, 0, Qt::AlignRight);
  zeroOneTable->addWidget(zeros_, 1, 1);
  zeroOneTable->addWidget(zeroPercent_, 1, 2);
  zeroOneTable->addWidget(new QLabel("1", this), 2, 0, Qt::AlignRight);
  zeroOneTable->addWidget(ones_, 2, 1);
  zeroOneTable->addWidget(onePercent_, 2, 2);
  zeroOneTable->setRowStretch(3, 1);

  // Each table sits to the right of its chart; column 0 stretches, so the charts take the extra
  // width, and the rows share the height 3 to 2.
  auto* layout = new QGridLayout(this);
  layout->addWidget(bitChart_, 0, 0);
  layout->addLayout(bitTable, 0, 1);
  layout->addWidget(zeroOneChart_, 1, 0);
  layout->addLayout(zeroOneTable, 1, 1);
  layout->setColumnStretch(0, 1);
  layout->setRowStretch(0, 3);
  layout->setRowStretch(1, 2);
}

void DialogBits::fill(const ByteStatistics& statistics) {
  // figures supplies the percentages and the zero and one totals; bar heights and the count labels
  // come straight from statistics.bitCounts.
  const BitFigures figures = bitFigures(statistics);

  // The bit chart: one bar per bit position, labelled 0 to 7.
  QChart* chart = bitChart_->chart();
  // Each fill starts from an empty chart, so repeated tab switches rebuild the bars instead of
  // adding more.
  clearChart(chart);
  auto* bits = new QBarSet("Bytes with the bit set");
  QStringList rows;
  double largest = 0;
  for (int k = 0; k < 8; ++k) {
    bits->append(static_cast<double>(statistics.bitCounts[k]));
    // largest sets the top of the count axis through countAxis.
    largest = std::max(largest, static_cast<double>(statistics.bitCounts[k]));
    rows << QString::number(k);
  }
  auto* series = new QBarSeries;
  series->append(bits);
  chart->addSeries(series);
  auto* rowAxis = new QBarCategoryAxis;
  rowAxis->append(rows);
  rowAxis->setTitleText("Bit");
  // The series is added to the chart first, and each axis is added to the chart before the series
  // attaches it.
  chart->addAxis(rowAxis, Qt::AlignBottom);
  series->attachAxis(rowAxis);
  QValueAxis* valueAxis = countAxis(largest);
  chart->addAxis(valueAxis, Qt::AlignLeft);
  series->attachAxis(valueAxis);

  for (int k = 0; k < 8; ++k) {
    counts_[k]->setText(number(statistics.bitCounts[k]));
    percents_[k]->setText(fiveDigits(figures.bitPercent[k]));
  }

  // The zero/one chart: two columns, "0" and "1", in one row; legend shown.
  QChart* zeroOne = zeroOneChart_->chart();
  clearChart(zeroOne);
  auto* zeroSet = new QBarSet("0");
  zeroSet->append(static_cast<double>(figures.zeros));
  auto* oneSet = new QBarSet("1");
  oneSet->append(static_cast<double>(figures.ones));
  // Two sets in one series over the single category "Bits" give two bars side by side; the legend,
  // shown only on this chart, tells them apart.
  auto* zeroOneSeries = new QBarSeries;
  zeroOneSeries->append(zeroSet);
  zeroOneSeries->append(oneSet);
  zeroOne->addSeries(zeroOneSeries);
  auto* bitsAxis = new QBarCategoryAxis;
  bitsAxis->append("Bits");
  zeroOne->addAxis(bitsAxis, Qt::AlignBottom);
  zeroOneSeries->attachAxis(bitsAxis);
  QValueAxis* zeroOneAxis = countAxis(static_cast<double>(std::max(figures.zeros, figures.ones)));
  zeroOne->addAxis(zeroOneAxis, Qt::AlignLeft);
  zeroOneSeries->attachAxis(zeroOneAxis);
  zeroOne->legend()->setVisible(true);
  zeroOne->legend()->setAlignment(Qt::AlignRight);
  // The axes just made carry the theme's colours; painting both charts again gives them the
  // palette's.
  paintChartFromPalette(bitChart_);
  paintChartFromPalette(zeroOneChart_);

  zeros_->setText(number(figures.zeros));
  ones_->setText(number(figures.ones));
  zeroPercent_->setText(fiveDigits(figures.zeroPercent));
  onePercent_->setText(fiveDigits(figures.onePercent));
}

DialogBytes::DialogBytes(QWidget* parent) : QWidget(parent) {
  setObjectName("page152");
  chart_ = chartView(1102, "Bytes 0 - 255", this);
  chart_->setMinimumSize(560, 230);

  list_ = new QTreeWidget(this);
  list_->setObjectName(idName(1103));
  list_->setAccessibleName("Byte counts");
  list_->setColumnCount(2);
  list_->setHeaderLabels({"Byte", "Count"});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Without the last-section stretch, both columns keep the widths set below.
  list_->header()->setStretchLastSection(false);
  // The columns are 45 and 64 pixels wide, or as wide as their longest
  // text needs in this font; the list is as wide as its columns.
  list_->setColumnWidth(
      0, std::max(45, list_->fontMetrics().horizontalAdvance(QString("255   ") + QChar(0xFF)) + 12));
  list_->setColumnWidth(1, std::max(64, list_->fontMetrics().horizontalAdvance("4294967295") + 12));
  // The fixed width is both columns plus the vertical scroll bar and both frame edges, so the two
  // columns fit beside the scroll bar.
  list_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  list_->setFixedWidth(list_->columnWidth(0) + list_->columnWidth(1) +
                       list_->verticalScrollBar()->sizeHint().width() + 2 * list_->frameWidth());
  list_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);

  // A Row pairs a caption with the member that receives its value label, so one loop builds all
  // seven lines.
  struct Row {
    int id;
    const char* label;
    QLabel** value;
  };
  const Row rows[] = {
      {1104, "Total number               of bytes:", &length_},
      {1105, "Number of        encountered bytes:", &encountered_},
      {1106, "Average total           bytes count:", &average_},
      {1107, "Average encountered bytes count:", &encounteredAverage_},
      {1108, "Maximal count              of one byte:", &largest_},
      {1109, "Standart deviation:", &deviation_},
      {1110, "Chi-square:", &chiSquare_},
  };
  auto* figures = new QGridLayout;
  int line = 0;
  for (const Row& row : rows) {
    auto* caption = new QLabel(row.label, this);
    caption->setWordWrap(true);
    // The width is fixed by "Average encountered ", so longer captions wrap onto a second line.
    caption->setFixedWidth(caption->fontMetrics().horizontalAdvance("Average encountered ") + 4);
    *row.value = valueLabel(row.id, this);
    (*row.value)->setAccessibleName(QString(row.label).simplified());
    figures->addWidget(caption, line, 0);
    figures->addWidget(*row.value, line, 1, Qt::AlignVCenter);
    ++line;
  }
  // The empty column 2 and row `line` (7 after the loop) take the spare space, holding the figures
  // at the top left.
  figures->setColumnStretch(2, 1);
  figures->setRowStretch(line, 1);
  verdict_ = new QLabel(this);
  verdict_->setObjectName(idName(1111));
  verdict_->setWordWrap(true);
  QFont bold = verdict_->font();
  bold.setBold(true);
  verdict_->setFont(bold);

  auto* right = new QVBoxLayout;
  right->addLayout(figures);
  right->addWidget(verdict_);
  auto* lower = new QHBoxLayout;
  lower->addWidget(list_);
  lower->addSpacing(8);
  // Stretch 1 gives the figures the width left beside the fixed-width list.
  lower->addLayout(right, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(chart_, 3);
  // The chart and the lower part share the page's height 3 to 2.
  layout->addLayout(lower, 2);
}

void DialogBytes::fill(const ByteStatistics& statistics) {
  const ByteFigures figures = byteFigures(statistics);

  // One bar per byte value; the bars stand on a value axis so the labels
  // can be every 32nd value.
  QChart* chart = chart_->chart();
  clearChart(chart);
  auto* counts = new QBarSet("Count");
  double largest = 0;
  for (int v = 0; v < 256; ++v) {
    counts->append(static_cast<double>(statistics.counts[v]));
    largest = std::max(largest, static_cast<double>(statistics.counts[v]));
  }
  auto* series = new QBarSeries;
  // A bar width of 1.0 makes neighbouring bars touch.
  series->setBarWidth(1.0);
  series->append(counts);
  chart->addSeries(series);
  auto* byteAxis = new QValueAxis;
  // The range runs half a unit past 0 and past 255, so the first and last bars show whole; ticks
  // anchored at 0 every 32 label 0, 32, and so on up to 224.
  byteAxis->setRange(-0.5, 255.5);
  byteAxis->setTickType(QValueAxis::TicksDynamic);
  byteAxis->setTickAnchor(0);
  byteAxis->setTickInterval(32);
  byteAxis->setLabelFormat("%.0f");
  byteAxis->setTitleText("Bytes 0 - 255 ");
  chart->addAxis(byteAxis, Qt::AlignBottom);
  series->attachAxis(byteAxis);
  QValueAxis* countAxisOfBytes = countAxis(largest);
  chart->addAxis(countAxisOfBytes, Qt::AlignLeft);
  series->attachAxis(countAxisOfBytes);
  paintChartFromPalette(chart_);

  length_->setText(number(figures.length));
  encountered_->setText(number(figures.encountered));
  largest_->setText(number(figures.largest));
  average_->setText(fiveDigits(figures.average));
  encounteredAverage_->setText(fiveDigits(figures.encounteredAverage));
  deviation_->setText(fiveDigits(figures.deviation));
  if (figures.probability) {
    chiSquare_->setText(QString::fromStdString(formatPercent(*figures.probability)));
    verdict_->setText(randomnessVerdict(*figures.probability));
  } else {
    // An empty file has no distribution to test: no figure, no verdict.
    chiSquare_->clear();
    verdict_->clear();
  }

  // The list: the value in decimal, three spaces and the character of that
  // code (Latin-1); control characters are left out, as the zero byte is,
  // so every row stays one line.
  list_->clear();
  // All 256 items are made first and added in one call after the clear.
  QList<QTreeWidgetItem*> items;
  items.reserve(256);
  for (int v = 0; v < 256; ++v) {
    QString text = QString::number(v) + "   ";
    // Control codes are 0x00 to 0x1F and 0x7F to 0x9F: 65 shows as "65   A", while 10 shows only
    // "10   ".
    const bool control = v < 0x20 || (v >= 0x7F && v < 0xA0);
    if (!control) text += QChar(v);
    auto* item = new QTreeWidgetItem({text, number(statistics.counts[v])});
    // The byte value is also stored as a number in Qt::UserRole, apart from the text.
    item->setData(0, Qt::UserRole, v);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    items << item;
  }
  list_->addTopLevelItems(items);
}

StatPage::StatPage(const QString& caption, const ByteStatistics& statistics, QWidget* parent)
    : QDialog(parent), statistics_(statistics), tabs_(new QTabWidget(this)) {
  setObjectName("statPage");
  setWindowTitle(caption);
  setWindowIcon(ui::programIcon());
  tabs_->setObjectName("pages");
  tabs_->setAccessibleName(caption);
  bits_ = new DialogBits(tabs_);
  bytes_ = new DialogBytes(tabs_);
  // The tabs are added before currentChanged is connected, so any signal from adding them fills
  // nothing; the first fill comes from OnInitDialog.
  tabs_->addTab(bits_, "Bits");
  tabs_->addTab(bytes_, "Bytes");
  setAccessibleDescription("Bits; Bytes");
  // The page that becomes active is filled anew, each time, with the
  // sheet's updates held until it is complete.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    setUpdatesEnabled(false);
    fillActivePage();
    setUpdatesEnabled(true);
  });

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  // OK is the default button and Cancel is not auto-default, so Enter activates OK.
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  resize(760, 560);
  ui::keepOnScreen(this);
}

// Fills the page that is current when the dialog opens.
void StatPage::OnInitDialog() { fillActivePage(); }

int StatPage::DoModal() {
  // The current page is filled before exec, so the dialog opens with its figures already shown.
  OnInitDialog();
  return exec();
}

void StatPage::fillActivePage() {
  // Any page but bits_ is taken as the bytes page.
  if (tabs_->currentWidget() == bits_) {
    bits_->fill(statistics_);
  } else {
    bytes_->fill(statistics_);
  }
}

}  // namespace kv::app
