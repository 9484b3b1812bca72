#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include "shared/byte_statistics.h"

class QChartView;
class QLabel;
class QTabWidget;
class QTreeWidget;

namespace kv::app {

// The Bits page (dialog 153): how often each bit position is set, and the
// zero and one bits of the whole file. Controls carry their dialog ids as
// object names.
class DialogBits : public QWidget {
 public:
  explicit DialogBits(QWidget* parent);
  void fill(const ByteStatistics& statistics);

 private:
  QChartView* bitChart_;      // 1085
  QChartView* zeroOneChart_;  // 1097
  QLabel* counts_[8];         // bit 0 to bit 7
  QLabel* percents_[8];
  QLabel* zeros_;
  QLabel* ones_;
  QLabel* zeroPercent_;
  QLabel* onePercent_;
};

// The Bytes page (dialog 152): the count of every byte value as a chart and
// a list, the averages, the deviation and the chi-square verdict.
class DialogBytes : public QWidget {
 public:
  explicit DialogBytes(QWidget* parent);
  void fill(const ByteStatistics& statistics);

 private:
  QChartView* chart_;  // 1102
  QTreeWidget* list_;  // 1103
  QLabel* length_;     // 1104
  QLabel* encountered_;
  QLabel* average_;
  QLabel* encounteredAverage_;
  QLabel* largest_;
  QLabel* deviation_;
  QLabel* chiSquare_;
  QLabel* verdict_;  // 1111
};

// The modal statistics sheet: Bits first, Bytes second, OK and Cancel. A
// page is filled from the record each time it becomes active; nothing is
// computed at construction. The record must outlive the sheet.
class StatPage : public QDialog {
 public:
  StatPage(const QString& caption, const ByteStatistics& statistics, QWidget* parent);

  // Fills the active page (the first one).
  void OnInitDialog();
  // OnInitDialog(), then the sheet runs modally.
  int DoModal();
  QTabWidget* tabs() const { return tabs_; }

 private:
  void fillActivePage();

  const ByteStatistics& statistics_;
  QTabWidget* tabs_;
  DialogBits* bits_;
  DialogBytes* bytes_;
};

}  // namespace kv::app
