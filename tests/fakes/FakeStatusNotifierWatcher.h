#pragma once
// A stand-in for a panel's StatusNotifier watcher on the private session bus: it takes the
// watcher's name on a connection of its own, says a host shows its items, and records the
// items that register. Stopping it drops the connection, as a panel that exits does.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>

namespace corvane::test {

class FakeStatusNotifierWatcher final : public QDBusVirtualObject {
public:
    static constexpr auto kService = "org.kde.StatusNotifierWatcher";
    static constexpr auto kPath = "/StatusNotifierWatcher";

    ~FakeStatusNotifierWatcher() override { stop(); }

    // On the session bus, or on the bus at `address`.
    bool start(const QString &address = {})
    {
        m_name = QStringLiteral("fake-sni-watcher-%1").arg(++m_runs);
        QDBusConnection c = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)
                                              : QDBusConnection::connectToBus(address, m_name);
        // KDE's module daemon, where Plasma's watcher lives, owns its own name on the same
        // connection, before its modules load.
        return c.isConnected() && (!m_inKded || c.registerService(QStringLiteral("org.kde.kded5")))
            && c.registerVirtualObject(kPath, this) && c.registerService(kService);
    }
    void stop()
    {
        if (m_name.isEmpty())
            return;
        QDBusConnection::disconnectFromBus(m_name);
        m_name.clear();
        QMutexLocker l(&m_mutex);
        m_items.clear();
    }

    // A watcher that answers every item's registration with an error (and shows none).
    void setRefusing(bool refusing) { m_refusing = refusing; }
    // One as KDE's module daemon runs it: it says a host is there whether one is or not.
    void setInKded(bool inKded) { m_inKded = inKded; }
    // A watcher that hangs: every call to it, introspection too, waits unanswered until release().
    void setHolding(bool holding) { m_holding = holding; }
    void release()
    {
        QList<QDBusMessage> held;
        {
            QMutexLocker l(&m_mutex);
            m_holding = false;
            held.swap(m_held);
        }
        const QDBusConnection c(m_name);
        for (const QDBusMessage &msg : held)
            handleMessage(msg, c);
    }

    // Registrations and property reads answered, refused ones too.
    int answered() const { return m_answered; }
    // Calls that reached the watcher, held ones too, and the last caller's bus name.
    int received() const { return m_received; }
    QString caller() const
    {
        QMutexLocker l(&m_mutex);
        return m_caller;
    }

    // Bus names of the items that registered with this run.
    QStringList items() const
    {
        QMutexLocker l(&m_mutex);
        return m_items;
    }

    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "</interface>");
    }

    // Called on the bus's own thread.
    bool handleMessage(const QDBusMessage &msg, const QDBusConnection &conn) override
    {
        {
            QMutexLocker l(&m_mutex);
            m_caller = msg.service();
            if (m_holding) {
                ++m_received;
                m_held << msg;
                return true;
            }
        }
        ++m_received;
        if (msg.interface() == u"org.freedesktop.DBus.Introspectable") {
            conn.send(msg.createReply(QStringLiteral("<node>%1</node>").arg(introspect(msg.path()))));
            return true;
        }
        const bool handled = answer(msg, conn);
        m_answered += handled;
        return handled;
    }

private:
    bool answer(const QDBusMessage &msg, const QDBusConnection &conn)
    {
        const QString member = msg.member();
        if (msg.interface() == QLatin1String(kService) && member == u"RegisterStatusNotifierItem") {
            if (m_refusing) {
                conn.send(msg.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not shown here")));
                return true;
            }
            const QString service = msg.arguments().value(0).toString();
            {
                QMutexLocker l(&m_mutex);
                // A path alone names an object of the caller's.
                m_items << (service.startsWith(u'/') ? msg.service() : service);
            }
            conn.send(msg.createReply());
            return true;
        }
        if (msg.interface() == QLatin1String(kService) && member == u"RegisterStatusNotifierHost") {
            conn.send(msg.createReply());
            return true;
        }
        if (msg.interface() == u"org.freedesktop.DBus.Properties" && (member == u"Get" || member == u"GetAll")) {
            QVariantMap props{{"IsStatusNotifierHostRegistered", true}, {"ProtocolVersion", 0}};
            props.insert("RegisteredStatusNotifierItems", items());
            if (member == u"GetAll") {
                conn.send(msg.createReply(QVariant::fromValue(props)));
            } else {
                const QString name = msg.arguments().value(1).toString();
                if (!props.contains(name))
                    conn.send(msg.createErrorReply(QDBusError::UnknownProperty, name));
                else
                    conn.send(msg.createReply(QVariant::fromValue(QDBusVariant(props.value(name)))));
            }
            return true;
        }
        return false;
    }

    mutable QMutex m_mutex;
    QStringList m_items;
    QList<QDBusMessage> m_held;
    QString m_caller;
    bool m_holding = false;
    bool m_inKded = false;
    std::atomic<int> m_received = 0;
    QString m_name;
    int m_runs = 0;
    std::atomic<bool> m_refusing = false;
    std::atomic<int> m_answered = 0;
};

// A panel's host beside the watcher: the org.kde.StatusNotifierHost-* name hosts own while they
// show items, on a connection of its own that stopping drops, as a panel that exits does.
class FakeStatusNotifierHost {
public:
    ~FakeStatusNotifierHost() { stop(); }
    bool start()
    {
        static int runs = 0;
        ++runs;
        m_name = QStringLiteral("fake-sni-host-%1").arg(runs);
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
        return c.isConnected()
            && c.registerService(QStringLiteral("org.kde.StatusNotifierHost-%1-%2").arg(QCoreApplication::applicationPid()).arg(runs));
    }
    void stop()
    {
        if (!m_name.isEmpty())
            QDBusConnection::disconnectFromBus(m_name);
        m_name.clear();
    }

private:
    QString m_name;
};

// The panel's side of an item: its menu read over `bus` and the first entry `pick` takes (by
// its dbusmenu properties) clicked. False when the menu isn't there (yet), no entry is taken,
// or the click went nowhere.
inline bool clickTrayMenu(const QDBusConnection &bus, const QString &item,
                          const std::function<bool(const QVariantMap &)> &pick)
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierItem") << QString("Menu");
    const QDBusMessage menu = bus.call(get, QDBus::Block, 10000);
    const QString path = menu.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    if (path.isEmpty())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(item, path, "com.canonical.dbusmenu", "GetLayout");
    ask << 0 << -1 << QStringList();
    const QDBusMessage layout = bus.call(ask, QDBus::Block, 10000);
    if (layout.signature() != "u(ia{sv}av)")
        return false;
    const QDBusArgument root = layout.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap props;
    int found = -1;
    root.beginStructure();
    root >> id >> props;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant v;
        root >> v;
        const QDBusArgument child = v.variant().value<QDBusArgument>();
        child.beginStructure();
        child >> id >> props;
        child.endStructure(); // each level opened is closed, or its reader is never freed
        if (found < 0 && pick(props))
            found = id;
    }
    root.endArray();
    root.endStructure();
    if (found < 0)
        return false;
    QDBusMessage click = QDBusMessage::createMethodCall(item, path, "com.canonical.dbusmenu", "Event");
    click << found << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    return bus.call(click, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

} // namespace corvane::test
