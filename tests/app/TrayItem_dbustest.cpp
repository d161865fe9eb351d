// The app's tray item as any program on the session bus may call it: a flood of clicks costs
// one popup toggle or command per pass of the event loop, coordinates far off every screen
// land on one, a missing menu entry or property is an error, every method of the menu's
// version is served, and only a watcher that took the item counts as a tray showing it.
#include "app/AppDelegate.h"
#include "app/MenuBarExtra.h"
#include "platform/linux/StatusNotifier.h"

#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QMenu>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "fakes/FakeHub.h"
#include "fakes/FakeStatusNotifierWatcher.h"
#include "fakes/FakeWindowSystem.h"

using namespace corvane;

namespace {

// Windows other than the main one shown: the popup opened.
struct PopupOpens : QObject {
    QWindow *main = nullptr;
    int count = 0;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        count += e->type() == QEvent::Show && o != main && qobject_cast<QQuickWindow *>(o);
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
        engine.addImportPath(QStringLiteral("qrc:/"));
        delegate.attachMainWindow(&main);
        main.show();
        opens.main = &main;
        qApp->installEventFilter(&opens);
    }
    void TearDown() override { qApp->removeEventFilter(&opens); }

    // Sent `times` times without waiting, then every answer collected (the item lives on this
    // thread: it answers only while the test waits here).
    QList<QDBusMessage> send(const QString &path, const QString &method, const QVariantList &args, int times = 1)
    {
        const bool menu = path != u"/StatusNotifierItem";
        QDBusMessage m = QDBusMessage::createMethodCall(watcher.items().value(0), path,
                                                        menu ? "com.canonical.dbusmenu" : "org.kde.StatusNotifierItem", method);
        m.setArguments(args);
        QList<QDBusPendingCall> calls;
        for (int i = 0; i < times; ++i)
            calls << host.asyncCall(m, 60000);
        QList<QDBusMessage> replies;
        for (QDBusPendingCall &c : calls)
            if (QTest::qWaitFor([&] { return c.isFinished(); }, 60000))
                replies << c.reply();
        return replies;
    }
};

TEST_F(TrayItemOnTheBus, EveryCallIsAnsweredAndAFloodCostsOneRunPerPass)
{
    MenuBarExtra tray(&hub.state, &delegate);
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, 30000)) << "the item never registered";
    const QString item = QStringLiteral("/StatusNotifierItem"), menu = QStringLiteral("/MenuBar");
    // "Adu în Față"'s id: the menu's ids go by position from 1.
    int bringBack = 0;
    for (QAction *a : tray.contextMenu()->actions())
        if (++bringBack && a->text() == QString::fromUtf8("Adu în Față"))
            break;
    constexpr int kFlood = 1000;
    const QVariant noData = QVariant::fromValue(QDBusVariant(0));
    const QVariant events = QVariant::fromValue(DBusMenuEventList{{9999, "clicked", QDBusVariant(0), 0}, {bringBack, "hovered", QDBusVariant(0), 0}});
    using Check = std::function<void(const QDBusMessage &reply, int opened, int commands)>;
    const auto nothingRuns = [](const QDBusMessage &, int opened, int commands) { EXPECT_EQ(opened + commands, 0); };
    struct Row {
        const char *what;
        QString path;
        const char *method;
        QVariantList args;
        int times;
        bool error;
        Check check;
    } rows[] = {
        {"a flood of clicks on the icon", item, "Activate", {1270, 12}, kFlood, false,
         [&](const QDBusMessage &, int opened, int) {
             EXPECT_GE(opened, 1);
             EXPECT_LE(opened, kFlood / 20) << "each pair of clicks reopened the popup";
         }},
        {"a click far off every screen", item, "Activate", {INT_MAX, INT_MIN}, 1, false,
         [&](const QDBusMessage &, int opened, int) {
             ASSERT_EQ(opened, 1);
             const QPoint centre = tray.popupWindow()->geometry().center();
             const QList<QScreen *> screens = QGuiApplication::screens();
             EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [&](QScreen *s) { return s->geometry().contains(centre); }))
                 << centre.x() << "," << centre.y();
         }},
        {"a flood of clicks on a menu entry", menu, "Event", {bringBack, "clicked", noData, 0u}, kFlood, false,
         [&](const QDBusMessage &, int, int commands) {
             EXPECT_GE(commands, 1);
             EXPECT_LE(commands, kFlood / 10) << "each click ran the command";
         }},
        {"the wheel", item, "Scroll", {3, "vertical"}, 1, false, nothingRuns},
        {"a middle click", item, "SecondaryActivate", {10, 10}, 1, false, nothingRuns},
        {"a property of an entry", menu, "GetProperty", {bringBack, "label"}, 1, false,
         [](const QDBusMessage &reply, int, int) {
             EXPECT_EQ(reply.arguments().value(0).value<QDBusVariant>().variant().toString().remove('_'),
                       QString::fromUtf8("Adu în Față"));
         }},
        {"a property no entry has", menu, "GetProperty", {bringBack, "no-such"}, 1, true, {}},
        {"an entry the menu lacks", menu, "GetProperty", {9999, "label"}, 1, true, {}},
        {"a group of events", menu, "EventGroup", {events}, 1, false,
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
        const QList<QDBusMessage> replies = send(row.path, row.method, row.args, row.times);
        ASSERT_EQ(replies.size(), row.times) << "calls left unanswered";
        for (const QDBusMessage &r : replies)
            ASSERT_EQ(r.type(), row.error ? QDBusMessage::ErrorMessage : QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
        // What the calls asked for runs on the passes after their answers.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (row.check)
            row.check(replies.last(), opens.count, int(ws->calls.count("activate")));
    }
}

// Only a watcher that took the item counts as a tray showing the icon; one that refuses it,
// or an item that could not be put on the bus, leaves the app without a tray.
TEST_F(TrayItemOnTheBus, OnlyATakenItemCountsAsShown)
{
    const struct {
        const char *what;
        bool refusing, pathTaken, shown;
    } rows[] = {
        {"a watcher that takes the item", false, false, true},
        {"a watcher that refuses it", true, false, false},
        {"an item that could not go on the bus", false, true, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QObject squatter;
        if (row.pathTaken)
            ASSERT_TRUE(QDBusConnection::sessionBus().registerObject("/StatusNotifierItem", &squatter));
        watcher.setRefusing(row.refusing);
        {
            MenuBarExtra tray(&hub.state, &delegate);
            ASSERT_TRUE(watcher.start());
            // The watcher has said a host shows items (and answered the registration, if any came).
            ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.answered() >= (row.pathTaken ? 1 : 2); }, 30000));
            EXPECT_EQ(QTest::qWaitFor([&] { return tray.isAvailable(); }, row.shown ? 30000 : 2000), row.shown);
            watcher.stop();
        }
        QDBusConnection::sessionBus().unregisterObject("/StatusNotifierItem");
    }
}

} // namespace
