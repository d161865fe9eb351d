// The built program in a Wayland session: a headless weston with XWayland, a private session
// bus and a StatusNotifier watcher on it (the tray of KDE and GNOME), all started here. The
// tray's own menu, reached over the bus, hides and shows the main window.
#include "fakes/FakeStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <functional>

namespace {

QString runWith(const QProcessEnvironment &env, const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Events keep flowing meanwhile: the watcher answers the app from this thread.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000))
        p.kill();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class WaylandSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("weston").isEmpty() || QStandardPaths::findExecutable("Xwayland").isEmpty())
            GTEST_SKIP() << "needs weston and XWayland";
        m_runtime = m_dir.filePath("run");
        QDir().mkpath(m_runtime);
        ::chmod(QFile::encodeName(m_runtime).constData(), 0700);
        // Where X servers put their sockets; XWayland's would have nowhere to go.
        if (!QDir("/tmp/.X11-unix").exists() && QDir().mkpath("/tmp/.X11-unix"))
            ::chmod("/tmp/.X11-unix", 01777);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_runtime);
        m_weston.setProcessEnvironment(env);
        m_weston.start("weston", {"--backend=headless-backend.so", "--xwayland", "--socket=" + m_socket,
                                  "--width=1280", "--height=800", "--idle-time=0", "--log=" + m_dir.filePath("weston.log")});
        m_bus.start("dbus-daemon", {"--config-file=" CORVANE_SOURCE_DIR "/tests/dbus/session.conf", "--nofork",
                                    "--print-address=1"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 20000)) << "no session bus";
        m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        ASSERT_TRUE(m_watcher.start(m_busAddress));
        // XWayland's display, as weston announces it.
        const QRegularExpression announced("listening on display (:\\d+)");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QFile log(m_dir.filePath("weston.log"));
                const auto m = log.open(QIODevice::ReadOnly) ? announced.match(QString::fromUtf8(log.readAll()))
                                                              : QRegularExpressionMatch();
                m_xDisplay = m.hasMatch() ? m.captured(1) : QString();
                return !m_xDisplay.isEmpty() || m_weston.state() == QProcess::NotRunning;
            },
            30000));
        ASSERT_FALSE(m_xDisplay.isEmpty()) << "weston started no XWayland";
        QDir().mkpath(m_dir.filePath("home/config/Corvane"));
        QSettings conf(m_dir.filePath("home/config/Corvane/Corvane.conf"), QSettings::IniFormat);
        conf.setValue("didFinishOnboarding", true);
        conf.setValue("didRequestPrivacyAuth", true);
    }
    void TearDown() override
    {
        for (QProcess *p : {&m_app, &m_weston, &m_bus}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(10000))
                p->kill();
            p->waitForFinished(5000);
        }
        m_watcher.stop();
        QDBusConnection::disconnectFromBus("wayland-session-panel");
    }

    // Started as a user's login in this session starts it: both displays announced, the app's
    // own choice of platform or the one `platform` names.
    void launch(const QString &platform = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir.filePath("home"));
        for (const QString &kind : {"CONFIG", "DATA", "CACHE"})
            env.insert("XDG_" + kind + "_HOME", m_dir.filePath("home/" + kind.toLower()));
        env.insert("XDG_RUNTIME_DIR", m_runtime);
        env.insert("XDG_SESSION_TYPE", "wayland");
        env.insert("WAYLAND_DISPLAY", m_socket);
        env.insert("DISPLAY", m_xDisplay);
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_busAddress);
        env.insert("QT_LOGGING_RULES", "corvane.ui.debug=true");
        env.remove("QT_QUICK_BACKEND");
        env.remove("XAUTHORITY");
        env.remove("QT_QPA_PLATFORM");
        if (!platform.isEmpty())
            env.insert("QT_QPA_PLATFORM", platform);
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        m_app.start(QStringLiteral(CORVANE_BINARY_DIR "/corvane"), {});
        ASSERT_TRUE(m_app.waitForStarted(30000));
    }
    bool running() const { return m_app.state() == QProcess::Running; }
    // What the app has said so far, kept across reads.
    QString said()
    {
        m_said += QString::fromUtf8(m_app.readAll());
        return m_said;
    }
    // How often the hidden main window has given its scene back.
    int releases() { return said().count("hidden main window gave its scene back"); }
    bool libraryMapped(const QString &name) const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_app.processId()));
        return maps.open(QIODevice::ReadOnly) && QString::fromUtf8(maps.readAll()).contains("/" + name);
    }
    QStringList xWindows()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_xDisplay);
        return runWith(env, "xdotool", QStringList{"search", "--onlyvisible", "--pid", QString::number(m_app.processId())})
            .split('\n', Qt::SkipEmptyParts);
    }

    // The tray's menu entry a user picks for Bar Mode: the one that says its shortcut is
    // Ctrl+D, as the Widget menu shows it. The menu may be exported a moment after the item.
    bool pickBarModeFromTheTray() { return pickFromTheTray(shortcut({"Control", "D"})); }
    static std::function<bool(const QVariantMap &)> shortcut(const QStringList &wanted)
    {
        return [wanted](const QVariantMap &entry) {
            QList<QStringList> keys;
            entry.value("shortcut").value<QDBusArgument>() >> keys;
            return keys == QList<QStringList>{wanted};
        };
    }
    bool pickFromTheTray(const std::function<bool(const QVariantMap &)> &entry)
    {
        if (!QTest::qWaitFor([&] { return !m_watcher.items().isEmpty() || !running(); }, 60000) || !running())
            return false;
        const QDBusConnection panel = QDBusConnection::connectToBus(m_busAddress, "wayland-session-panel");
        const bool clicked = QTest::qWaitFor(
            [&] { return corvane::test::clickTrayMenu(panel, m_watcher.items().first(), entry) || !running(); }, 30000);
        EXPECT_TRUE(clicked && running()) << "no such entry in the tray menu";
        return clicked && running();
    }

    QTemporaryDir m_dir;
    QString m_runtime;
    const QString m_socket = QStringLiteral("corvane-test");
    QString m_xDisplay;
    QString m_busAddress;
    corvane::test::FakeStatusNotifierWatcher m_watcher;
    QProcess m_weston;
    QProcess m_bus;
    QProcess m_app;
    QString m_said;
};

} // namespace

// With an X display at hand the app asks for X11 even in a Wayland session (Qt would take its
// Wayland plugin): it shows its window on XWayland and lives on once its hidden window has
// given its scene back.
TEST_F(WaylandSession, WithAnXDisplayTheAppRunsOnXWayland)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return libraryMapped("libqxcb.so") || !running(); }, 60000));
    ASSERT_TRUE(running()) << said().toStdString();
    EXPECT_TRUE(libraryMapped("libqxcb.so")) << "not on XWayland";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !xWindows().isEmpty() || !running(); }, 60000));
    const QStringList shown = xWindows();
    ASSERT_EQ(shown.size(), 1) << "the main window is not on XWayland";

    ASSERT_TRUE(pickBarModeFromTheTray());
    ASSERT_TRUE(QTest::qWaitFor([&] { return releases() == 1 || !running(); }, 60000));
    EXPECT_TRUE(running()) << said().toStdString();
    const QStringList strip = xWindows();
    EXPECT_FALSE(strip.isEmpty() || strip.contains(shown.first())) << "the strip did not take the window's place";
}

// Natively on Wayland, on a compositor that has no seat at all: the window hides and comes
// back twice, its scene given back each time, and the app lives on.
TEST_F(WaylandSession, NativelyTheWindowHidesAndComesBackTwice)
{
    ASSERT_NO_FATAL_FAILURE(launch("wayland"));
    // The third hiding shows that the second showing took.
    for (int hidden = 1; hidden <= 3; ++hidden) {
        if (hidden > 1) {
            ASSERT_TRUE(pickBarModeFromTheTray()) << "showing " << hidden - 1 << ": " << said().toStdString();
        }
        ASSERT_TRUE(pickBarModeFromTheTray()) << "hiding " << hidden << ": " << said().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return releases() == hidden || !running(); }, 60000));
        ASSERT_TRUE(running()) << "hiding " << hidden << ": " << said().toStdString();
    }
    EXPECT_FALSE(libraryMapped("libqxcb.so")) << "not on Wayland";
}


// Quit from the tray's menu in each window mode, each reached as a user reaches it: the app
// ends with success (in the sanitizer build, with nothing found on the way out).
namespace {
enum class Mode { MainWindow, BarMode, DesktopMode, TrayOnly };
}

class QuitFrom : public WaylandSession, public ::testing::WithParamInterface<Mode> {};

TEST_P(QuitFrom, EndsCleanly)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(QTest::qWaitFor([&] { return xWindows().size() == 1 || !running(); }, 60000)) << said().toStdString();
    const QString main = xWindows().value(0);
    QProcessEnvironment x = QProcessEnvironment::systemEnvironment();
    x.insert("DISPLAY", m_xDisplay);
    switch (GetParam()) {
    case Mode::MainWindow:
        break;
    case Mode::BarMode:
        ASSERT_TRUE(pickBarModeFromTheTray());
        ASSERT_TRUE(QTest::qWaitFor([&] { const QStringList w = xWindows(); return !w.isEmpty() && !w.contains(main); }, 60000));
        break;
    case Mode::DesktopMode:
        ASSERT_TRUE(pickFromTheTray(shortcut({"Control", "Shift", "D"})));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return runWith(x, "xprop", {"-id", main, "_NET_WM_STATE"}).contains("_NET_WM_STATE_BELOW"); }, 60000));
        break;
    case Mode::TrayOnly: {
        // Closed as a window manager closes it (ICCCM's WM_DELETE_WINDOW), and let go once hidden.
        xcb_connection_t *c = xcb_connect(m_xDisplay.toLatin1().constData(), nullptr);
        auto atom = [c](const char *name) {
            xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
            const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
            free(r);
            return a;
        };
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = main.toUInt();
        ev.type = atom("WM_PROTOCOLS");
        ev.data.data32[0] = atom("WM_DELETE_WINDOW");
        xcb_send_event(c, 0, ev.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
        xcb_flush(c);
        // Kept until the window is gone: a server may drop what a client that left sent unread.
        const bool closed = QTest::qWaitFor([&] { return !xWindows().contains(main) || !running(); }, 60000);
        xcb_disconnect(c);
        ASSERT_TRUE(closed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return releases() == 1 || !running(); }, 60000));
        ASSERT_TRUE(xWindows().isEmpty());
        break;
    }
    }
    ASSERT_TRUE(running()) << said().toStdString();
    ASSERT_TRUE(pickFromTheTray([](const QVariantMap &entry) {
        return entry.value("label").toString().remove('_') == QString::fromUtf8("Ieșire");
    }));
    ASSERT_TRUE(m_app.waitForFinished(60000));
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << said().toStdString();
    EXPECT_EQ(m_app.exitCode(), 0) << said().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, QuitFrom,
                         ::testing::Values(Mode::MainWindow, Mode::BarMode, Mode::DesktopMode, Mode::TrayOnly),
                         [](const ::testing::TestParamInfo<Mode> &i) {
                             return std::string(std::array{"MainWindow", "BarMode", "DesktopMode", "TrayOnly"}[int(i.param)]);
                         });
