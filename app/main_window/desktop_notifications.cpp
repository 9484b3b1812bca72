/*
 * Sends notices to the freedesktop notification service over D-Bus and turns a choice of their
 * Show action into a Qt signal. notify() sends without blocking; once the service returns the
 * notice id, it records the notice's files in shown_ under that id. The constructor subscribes to
 * the service's ActionInvoked and NotificationClosed signals, whose slots look up and drop those
 * entries. notifyAndWait() sends a notice with no action and blocks until the reply arrives or the
 * time runs out.
 */
#include "app/main_window/desktop_notifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>

namespace kv::app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kShowAction = QStringLiteral("show");
// Clicking the bubble itself.
const QString kDefaultAction = QStringLiteral("default");
constexpr int kWaitMs = 5000;

QDBusMessage notifyCall(const QString& summary, const QString& body, bool withShow) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // Actions alternate key and label. Both "default" and "show" carry the label Show, so clicking
  // the bubble and pressing the button are handled alike in onActionInvoked().
  const QStringList actions =
      withShow ? QStringList{kDefaultAction, QStringLiteral("Show"), kShowAction, QStringLiteral("Show")}
               : QStringList();
  // Application name, id replaced (none), icon, summary, body, actions,
  // hints, expiry (the service's own).
  call << QStringLiteral("Korvessan") << 0u << QStringLiteral("korvessan") << summary << body << actions
       << QVariantMap() << -1;
  return call;
}

}  // namespace

QDBusConnection runningSessionBus() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
      (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"))))
    return QDBusConnection::sessionBus();
  // A named connection that was never opened is not connected, so the constructor skips its
  // subscriptions and available() returns false.
  return QDBusConnection(QStringLiteral("korvessan-no-session-bus"));
}

DesktopNotifications::DesktopNotifications(QObject* parent, const QDBusConnection& bus)
    : QObject(parent), bus_(bus) {
  if (!bus_.isConnected()) return;
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(onActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(onClosed(uint, uint)));
}

bool DesktopNotifications::available() const {
  const QDBusConnectionInterface* daemon = bus_.isConnected() ? bus_.interface() : nullptr;
  return daemon != nullptr && daemon->isServiceRegistered(kService).value();
}

void DesktopNotifications::notify(const QString& summary, const QString& body, const QStringList& shown) {
  // Not waited for: the service may take its time, the window goes on.
  auto* watcher =
      new QDBusPendingCallWatcher(bus_.asyncCall(notifyCall(summary, body, !shown.isEmpty())), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, shown](QDBusPendingCallWatcher* call) {
    const QDBusPendingReply<uint> reply = *call;
    // Only a successful reply's id is stored. A notice without files is never stored, so its
    // actions are ignored.
    if (!reply.isError() && !shown.isEmpty()) shown_[reply.value()] = shown;
    call->deleteLater();
  });
}

bool DesktopNotifications::notifyAndWait(const QString& summary, const QString& body) {
  // BlockWithGui: the service may answer through this process's own events.
  const QDBusMessage reply = bus_.call(notifyCall(summary, body, false), QDBus::BlockWithGui, kWaitMs);
  // An error reply or a timeout counts as not taken.
  return reply.type() == QDBusMessage::ReplyMessage;
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action) {
  const auto found = shown_.find(id);
  if (found == shown_.end() || (action != kShowAction && action != kDefaultAction)) return;
  // A copy is emitted, so it stays intact whatever the receivers do to shown_.
  const QStringList files = found->second;
  Q_EMIT showRequested(files);
}

// The entry is dropped whatever the reason for the close.
void DesktopNotifications::onClosed(uint id, uint) { shown_.erase(id); }

}  // namespace kv::app
