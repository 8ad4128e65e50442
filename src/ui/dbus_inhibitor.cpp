#include "ui/dbus_inhibitor.h"

#include <fcntl.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

namespace zr80::ui {

std::unique_ptr<SuspendLock> DBusSuspendInhibitor::inhibit(const std::string& why) {
    // A plain message rather than an interface object: that would first ask
    // logind for its introspection data, with D-Bus's long default timeout.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() ||
        !bus.connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing))
        return nullptr;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QString::fromLatin1(kInhibitWhat) << who_ << QString::fromStdString(why)
         << QString::fromLatin1(kInhibitMode);
    const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(timeout_.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return nullptr;
    const auto lock = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    if (!lock.isValid()) return nullptr;
    // The reply's descriptor goes with it: the lock is a copy of our own,
    // kept out of child processes.
    const int fd = ::fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return nullptr;
    return std::make_unique<FdSuspendLock>(fd);
}

}  // namespace zr80::ui
