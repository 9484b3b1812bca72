#pragma once

#include <QStringList>

class QWidget;

namespace kv::test {

// What a screen reader would miss in `window`, read through the same
// accessibility interfaces it uses: every control that can take the focus
// without a name, and the window itself without a description. Each fault
// names the control by its object name and role. Empty when all is there.
QStringList accessibilityFaults(QWidget& window);

}  // namespace kv::test
