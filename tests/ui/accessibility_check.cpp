/*
 * Walks a window's accessibility tree from its root interface, descending through every child. It
 * records a fault for each focusable node whose name is blank, and one for the root if its
 * description is blank.
 */
#include "tests/ui/accessibility_check.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QWidget>

namespace kv::test {

namespace {

QString describe(QAccessibleInterface* node) {
  const QObject* object = node->object();
  const QString name = object != nullptr ? object->objectName() : QString();
  const char* type = object != nullptr ? object->metaObject()->className() : "?";
  // Gives, for example, "QLineEdit '1002' (role N)", where N is the role's enum value; a node with
  // no object shows "?" and an empty name.
  return QStringLiteral("%1 '%2' (role %3)").arg(type, name).arg(int(node->role()));
}

void walk(QAccessibleInterface* node, QStringList& faults) {
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    // A child index that gives no interface is skipped, along with everything below it.
    if (child == nullptr) continue;
    // Trimmed, so a name of only spaces counts as missing.
    if (child->state().focusable && child->text(QAccessible::Name).trimmed().isEmpty())
      faults << QStringLiteral("no name: ") + describe(child);
    walk(child, faults);
  }
}

}  // namespace

QStringList accessibilityFaults(QWidget& window) {
  QStringList faults;
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
  if (root == nullptr) return {QStringLiteral("no accessibility interface")};
  if (root->text(QAccessible::Description).trimmed().isEmpty())
    faults << QStringLiteral("no description: ") + describe(root);
  walk(root, faults);
  return faults;
}

}  // namespace kv::test
