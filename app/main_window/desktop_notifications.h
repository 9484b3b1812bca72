#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <map>

namespace kv::app {

// The session bus when one runs (its address is in the environment, or its
// socket in the runtime folder); otherwise a connection that is not
// connected. Never starts a bus of its own (as the bus library's X11
// autolaunch would).
QDBusConnection runningSessionBus();

// Notices through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). A notice may carry a
// "Show" action; choosing it in the desktop's bubble sends showRequested
// with the notice's files.
class DesktopNotifications : public QObject {
  Q_OBJECT
 public:
  explicit DesktopNotifications(QObject* parent, const QDBusConnection& bus = runningSessionBus());

  // Whether a notification service runs on the bus now.
  bool available() const;
  // Sends a notice without waiting for the service's answer; with files in
  // `shown`, the notice offers to show them.
  void notify(const QString& summary, const QString& body, const QStringList& shown);
  // Sends a notice and waits (a few seconds at most) until the service has
  // taken it: for a program that ends right after. False when it did not.
  bool notifyAndWait(const QString& summary, const QString& body);

 Q_SIGNALS:
  void showRequested(const QStringList& files);

 private Q_SLOTS:
  void onActionInvoked(uint id, const QString& action);
  void onClosed(uint id, uint reason);

 private:
  QDBusConnection bus_;
  std::map<uint, QStringList> shown_;  // by notice id: what its "Show" shows
};

}  // namespace kv::app
