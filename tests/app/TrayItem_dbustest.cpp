// The app's tray item as any program on the session bus may call it: a flood of clicks costs
// one popup toggle or command per pass of the event loop, coordinates far off every screen
// land on one, a missing menu item or property is an error, every method of the menu's
// version is served, and only a watcher that took the item counts as a tray showing it.
#include "app/AppDelegate.h"
#include "app/MenuBarExtra.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "fakes/FakeHub.h"
#include "fakes/FakeStatusNotifierWatcher.h"
#include "fakes/FakeWindowSystem.h"

using namespace corvane;

namespace {

// One entry of a dbusmenu EventGroup call, as a host builds it.
struct HostEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data{QVariant(0)};
    uint timestamp = 0;
};

QDBusArgument &operator<<(QDBusArgument &arg, const HostEvent &e)
{
    arg.beginStructure();
    arg << e.id << e.eventId << e.data << e.timestamp;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, HostEvent &e)
{
    arg.beginStructure();
    arg >> e.id >> e.eventId >> e.data >> e.timestamp;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(HostEvent)

namespace {

// Windows other than the main one shown: the popup opened.
struct PopupOpens : QObject {
    QWindow *main = nullptr;
    int count = 0;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && o != main && qobject_cast<QQuickWindow *>(o))
            ++count;
        return false;
    }
};

struct TrayItemOnTheBus : ::testing::Test {
    test::FakeHub hub;
    QQmlApplicationEngine engine;
    test::RecordingWindowSystem *ws = new test::RecordingWindowSystem;
    AppDelegate delegate{&hub.state, &engine, std::unique_ptr<WindowSystem>(ws)};
    QQuickWindow main;
    test::FakeStatusNotifierWatcher watcher;
    QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "tray-item-host");
    PopupOpens opens;

    void SetUp() override
    {
        QSettings().clear();
        qDBusRegisterMetaType<HostEvent>();
        qDBusRegisterMetaType<QList<HostEvent>>();
        engine.addImportPath(QStringLiteral("qrc:/"));
        main.resize(400, 300);
        delegate.attachMainWindow(&main);
        main.show();
        opens.main = &main;
        qApp->installEventFilter(&opens);
        ASSERT_TRUE(host.isConnected());
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&opens);
        QDBusConnection::disconnectFromBus("tray-item-host");
    }

    // The item's bus name once a watcher has it.
    QString itemName()
    {
        if (!QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 30000))
            return {};
        return watcher.items().first();
    }
    QDBusMessage message(const QString &item, const QString &path, const QString &iface, const QString &method,
                         const QVariantList &args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(item, path, iface, method);
        m.setArguments(args);
        return m;
    }
    // Sent `times` times without waiting, then every answer collected (the item lives on this
    // thread: it answers only while the test waits here).
    QList<QDBusMessage> send(const QDBusMessage &m, int times)
    {
        QList<QDBusPendingCall> calls;
        for (int i = 0; i < times; ++i)
            calls << host.asyncCall(m, 60000);
        QList<QDBusMessage> replies;
        for (QDBusPendingCall &c : calls) {
            if (!QTest::qWaitFor([&] { return c.isFinished(); }, 60000))
                return replies;
            replies << c.reply();
        }
        return replies;
    }
};

TEST_F(TrayItemOnTheBus, EveryCallIsAnsweredAndAFloodCostsOneRunPerPass)
{
    MenuBarExtra tray(&hub.state, &delegate);
    ASSERT_TRUE(watcher.start());
    const QString item = itemName();
    ASSERT_FALSE(item.isEmpty()) << "the item never registered";
    const QString sni = QStringLiteral("org.kde.StatusNotifierItem");
    const QString menu = QStringLiteral("com.canonical.dbusmenu");
    const QString itemPath = QStringLiteral("/StatusNotifierItem");
    // The menu's path as the item names it, and "Adu în Față"'s id in it (ids by position).
    QDBusMessage getMenu = message(item, itemPath, "org.freedesktop.DBus.Properties", "Get", {sni, QStringLiteral("Menu")});
    const QString menuPath = send(getMenu, 1).value(0).arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    const QList<QAction *> actions = tray.contextMenu()->actions();
    int bringBackId = 0;
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i]->text() == QString::fromUtf8("Adu în Față"))
            bringBackId = i + 1;
    ASSERT_GT(bringBackId, 0);

    constexpr int kFlood = 1000;
    const QVariantList events{QVariant::fromValue(QList<HostEvent>{{9999, "clicked"}, {bringBackId, "hovered"}})};
    struct Row {
        const char *what;
        QDBusMessage call;
        int times;
        bool error;
        // Checks the answer and what the calls did (the popup opened, the commands run).
        std::function<void(const QDBusMessage &reply, int opened, int commands)> check;
    };
    const Row rows[] = {
        {"a flood of clicks on the icon", message(item, itemPath, sni, "Activate", {1270, 12}), kFlood, false,
         [&](const QDBusMessage &, int opened, int) {
             EXPECT_GE(opened, 1);
             EXPECT_LE(opened, kFlood / 20) << "each pair of clicks reopened the popup";
         }},
        {"a click far off every screen", message(item, itemPath, sni, "Activate", {INT_MAX, INT_MIN}), 1, false,
         [&](const QDBusMessage &, int opened, int) {
             EXPECT_EQ(opened, 1);
             QQuickWindow *popup = tray.popupWindow();
             ASSERT_TRUE(popup && popup->isVisible());
             const QRect g = popup->geometry();
             bool onAScreen = false;
             for (QScreen *s : QGuiApplication::screens())
                 onAScreen = onAScreen || s->geometry().contains(g.center());
             EXPECT_TRUE(onAScreen) << g.x() << "," << g.y();
         }},
        {"a flood of clicks on a menu entry", message(item, menuPath, menu, "Event", {bringBackId, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u}),
         kFlood, false,
         [&](const QDBusMessage &, int, int commands) {
             EXPECT_GE(commands, 1);
             EXPECT_LE(commands, kFlood / 10) << "each click ran the command";
         }},
        {"the wheel", message(item, itemPath, sni, "Scroll", {3, QStringLiteral("vertical")}), 1, false,
         [](const QDBusMessage &, int opened, int commands) { EXPECT_EQ(opened + commands, 0); }},
        {"a middle click", message(item, itemPath, sni, "SecondaryActivate", {10, 10}), 1, false,
         [](const QDBusMessage &, int opened, int commands) { EXPECT_EQ(opened + commands, 0); }},
        {"a property of an entry", message(item, menuPath, menu, "GetProperty", {bringBackId, QStringLiteral("label")}), 1, false,
         [](const QDBusMessage &reply, int, int) {
             EXPECT_EQ(reply.arguments().value(0).value<QDBusVariant>().variant().toString().remove('_'),
                       QString::fromUtf8("Adu în Față"));
         }},
        {"a property no entry has", message(item, menuPath, menu, "GetProperty", {bringBackId, QStringLiteral("no-such")}), 1, true, {}},
        {"an entry the menu lacks", message(item, menuPath, menu, "GetProperty", {9999, QStringLiteral("label")}), 1, true, {}},
        {"a group of events", message(item, menuPath, menu, "EventGroup", events), 1, false,
         [](const QDBusMessage &reply, int, int commands) {
             EXPECT_EQ(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{9999}) << "the unknown id comes back";
             EXPECT_EQ(commands, 0) << "a hover ran a command";
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        if (tray.popupWindow())
            tray.togglePopup();
        opens.count = 0;
        ws->calls.clear();
        const QList<QDBusMessage> replies = send(row.call, row.times);
        ASSERT_EQ(replies.size(), row.times) << "calls left unanswered";
        for (const QDBusMessage &r : replies)
            ASSERT_EQ(r.type(), row.error ? QDBusMessage::ErrorMessage : QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
        // What the calls asked for runs on the passes after their answers.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (row.check)
            row.check(replies.last(), opens.count, int(ws->calls.count("activate")));
    }
}

// Only a watcher that took the item counts as a tray showing the icon (closing the window
// hides it there); one that refuses it, or an item that could not be put on the bus, leaves
// the app without a tray.
TEST_F(TrayItemOnTheBus, OnlyATakenItemCountsAsShown)
{
    struct Row {
        const char *what;
        bool refusing;
        bool pathTaken;
        bool shown;
    };
    const Row rows[] = {
        {"a watcher that takes the item", false, false, true},
        {"a watcher that refuses it", true, false, false},
        {"an item that could not go on the bus", false, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QObject squatter;
        if (row.pathTaken)
            ASSERT_TRUE(QDBusConnection::sessionBus().registerObject("/StatusNotifierItem", &squatter, QDBusConnection::ExportAllSlots));
        watcher.setRefusing(row.refusing);
        {
            MenuBarExtra tray(&hub.state, &delegate);
            ASSERT_TRUE(watcher.start());
            // The watcher has said a host shows items (and answered the registration, if any came).
            const int answers = row.pathTaken ? 1 : 2;
            ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.answered() >= answers; }, 30000));
            EXPECT_EQ(QTest::qWaitFor([&] { return tray.isAvailable(); }, row.shown ? 30000 : 2000), row.shown);
            watcher.stop();
        }
        if (row.pathTaken)
            QDBusConnection::sessionBus().unregisterObject("/StatusNotifierItem");
    }
}

} // namespace
