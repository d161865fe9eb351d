/*
 * Tests the application shell: an AppDelegate built on a fake hub and a recording window system,
 * driven through launch arguments, the notification request, quit, bar mode, desktop mode and
 * window placement, plus the static geometry helpers barRect and barArea. Further tests cover the
 * tray label, icon and menu, the bar settings store, the autostart entry (checked with GLib's
 * parser, desktop-file-validate and gio), update feed parsing and reporting, and the
 * SingleInstance socket. The default QSettings store is shared state: the fixture and several
 * tests clear it so that one test's stored keys cannot reach the next. Log capture goes through
 * the global g_logged list, and it is installed only around the calls being checked.
 */
#include "app/AppDelegate.h"
#include "app/MenuBarExtra.h"
#include "app/SingleInstance.h"
#include "state/BarModeSettings.h"
#include "state/LaunchAtLogin.h"
#include "state/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QProcess>
#include <QLocalSocket>
#include <QtEndian>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QQuickWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "fakes/FakeHub.h"
#include "fakes/FakeWindowSystem.h"
#include "support/Sanitized.h"

using namespace corvane;

namespace {
using test::RecordingWindowSystem;

// Members are built in declaration order: the state reference needs fakeHub, and the delegate
// needs both state and engine. The delegate takes ownership of the window system, while ws stays a
// plain pointer the tests read calls and panels from.
struct ShellFixture : ::testing::Test {
    test::FakeHub fakeHub;
    AppState &state = fakeHub.state;
    QQmlEngine engine;
    // Not deleted here: the unique_ptr handed to the delegate on the next line owns it, so ws is
    // valid only while the delegate lives.
    RecordingWindowSystem *ws = new RecordingWindowSystem;
    AppDelegate delegate{&state, &engine, std::unique_ptr<WindowSystem>(ws)};
    QQuickWindow main;
    void SetUp() override
    {
        // Empties the store so that keys like didRequestPrivacyAuth or bar.position left by an
        // earlier test do not change this one.
        QSettings().clear();
        main.resize(400, 300);
        delegate.attachMainWindow(&main);
        main.show();
    }
};
} // namespace

TEST_F(ShellFixture, LaunchArguments)
{
    // The first argument is the program and is not read as an option. "--tab=Ports" differs from a
    // known tab only by case and is ignored, an empty tab is ignored, and "disk" is no quick test
    // kind, so the tab stays live and no test is pending.
    delegate.applyLaunchArguments({"/usr/bin/corvane", "--tab=Ports", "--tab=", "--openCard=disk"});
    EXPECT_EQ(state.tab(), SidebarTab::live);
    EXPECT_FALSE(state.pendingQuickTest());
    // Of several --tab values the result is crashes, the last one given, with "nope" ignored;
    // "--openCard=gpu" becomes QuickTestKind::gpu.
    delegate.applyLaunchArguments({"corvane", "--tab=tests", "--tab=nope", "--tab=crashes", "--openCard=gpu"});
    EXPECT_EQ(state.tab(), SidebarTab::crashes);
    EXPECT_EQ(state.pendingQuickTest(), QuickTestKind::gpu);

    // The test is asked for after the tab has moved, whatever the order given: the page that
    // is leaving must not take it.
    state.setPendingQuickTest(std::nullopt);
    // Each signal appends its name, so the list records the order in which the two changes were
    // announced.
    QStringList order;
    QObject::connect(&state, &AppState::tabChanged, &state, [&] { order << "tab"; });
    QObject::connect(&state, &AppState::pendingQuickTestChanged, &state, [&] { order << "test"; });
    // The card is given before the tab here, yet the recorded order must still be tab first, then
    // test.
    delegate.applyLaunchArguments({"corvane", "--openCard=speakers", "--tab=settings"});
    EXPECT_EQ(order, (QStringList{"tab", "test"}));
}

TEST_F(ShellFixture, PermissionIsAskedOnceAndMarkedFirst)
{
    int asked = 0;
    bool markedBeforeAsking = false;
    // The real request is replaced by a counter that also reads the flag at the moment of asking,
    // which proves the flag was stored before the request and not after it.
    delegate.requestNotificationPermission = [&] {
        ++asked;
        markedBeforeAsking = QSettings().value("didRequestPrivacyAuth").toBool();
    };
    // The launch arguments pass through applicationDidFinishLaunching as well, which is why the
    // tab ends as ports.
    delegate.applicationDidFinishLaunching({"corvane", "--tab=ports"});
    // A second launch finds the flag already stored, so asked must stay at 1.
    delegate.applicationDidFinishLaunching({"corvane"});
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(markedBeforeAsking);
    EXPECT_EQ(state.tab(), SidebarTab::ports);
}

TEST_F(ShellFixture, QuitRestoresFansOnlyWhenForced)
{
    bool forced = false;
    int restored = 0;
    // Both fan hooks are replaced, so quit is judged only by whether it calls the restore hook,
    // first with the fans not forced and then forced.
    delegate.fanManualActive = [&] { return forced; };
    delegate.restoreAutomaticFans = [&] { ++restored; };
    delegate.applicationWillTerminate();
    EXPECT_EQ(restored, 0);
    forced = true;
    delegate.applicationWillTerminate();
    EXPECT_EQ(restored, 1);
}

TEST(BarRect, EdgeAndHeight)
{
    const QRect avail(0, 30, 1280, 770); // a top panel of 30 px
    // barRect(available, height, edge): the available area starts at y 30 and is 770 tall, so its
    // bottom is at 800 and a 140 px bottom strip starts at 800 - 140 = 660.
    EXPECT_EQ(AppDelegate::barRect(avail, 140, "top"), QRect(0, 30, 1280, 140));
    EXPECT_EQ(AppDelegate::barRect(avail, 140, "bottom"), QRect(0, 800 - 140, 1280, 140));
    // "left" and the empty string both fall back to a strip along the top.
    EXPECT_EQ(AppDelegate::barRect(avail, 140, "left"), QRect(0, 30, 1280, 140));
    EXPECT_EQ(AppDelegate::barRect(avail, 140, ""), QRect(0, 30, 1280, 140));
    // Taller than a small screen but a height the slider offers: used as stored.
    EXPECT_EQ(AppDelegate::barRect(QRect(0, 0, 640, 200), 220, "bottom"), QRect(0, 200 - 220, 640, 220));
    // Never a strip the slider can't make: the default instead.
    for (double bad : {1000.0, 32767.0, 89.0, 0.0, -140.0, std::nan(""), HUGE_VAL})
        EXPECT_EQ(AppDelegate::barRect(avail, bad, "bottom"), QRect(0, 800 - 140, 1280, 140)) << bad;
}

// Panels that reserve no space keep their row: the strip goes beside them, never over them.
struct PanelCase {
    const char *name;
    QList<QRect> panels;
    // The area barArea must return for the 1280x800 screen with these panels on it.
    QRect area;
};
void PrintTo(const PanelCase &c, std::ostream *os) { *os << c.name; }

class BarAreaBeside : public ::testing::TestWithParam<PanelCase> {};

TEST_P(BarAreaBeside, OtherPanels)
{
    const QRect screen(0, 0, 1280, 800);
    // barArea is a pure function of the screen and the panels, so each case needs neither windows
    // nor a window manager.
    EXPECT_EQ(AppDelegate::barArea(screen, GetParam().panels), GetParam().area);
}

// A panel touching an edge moves that edge inward by its size, even a small box in a corner; two
// stacked rows at the top push the top to 24 + 26 = 50; docks shrink the width; a panel above the
// screen or in its middle leaves the area whole.
INSTANTIATE_TEST_SUITE_P(
    Panels, BarAreaBeside,
    ::testing::Values(PanelCase{"None", {}, QRect(0, 0, 1280, 800)},
                      PanelCase{"TrayAlongTheTop", {QRect(0, 0, 1280, 26)}, QRect(0, 26, 1280, 774)},
                      PanelCase{"TrayBoxInTheTopRightCorner", {QRect(1230, 0, 50, 26)}, QRect(0, 26, 1280, 774)},
                      PanelCase{"SquareTrayIcon", {QRect(1254, 0, 26, 26)}, QRect(0, 26, 1280, 774)},
                      PanelCase{"TrayAlongTheBottom", {QRect(0, 774, 1280, 26)}, QRect(0, 0, 1280, 774)},
                      PanelCase{"TwoRowsAtTheTop", {QRect(0, 24, 1280, 26), QRect(0, 0, 1280, 24)}, QRect(0, 50, 1280, 750)},
                      PanelCase{"DockOnTheLeft", {QRect(0, 100, 48, 600)}, QRect(48, 0, 1232, 800)},
                      PanelCase{"DockOnTheRight", {QRect(1232, 0, 48, 800)}, QRect(0, 0, 1232, 800)},
                      // Reserved through a strut: already outside the work area.
                      PanelCase{"OutsideTheArea", {QRect(0, -30, 1280, 30)}, QRect(0, 0, 1280, 800)},
                      PanelCase{"InTheMiddle", {QRect(200, 200, 800, 400)}, QRect(0, 0, 1280, 800)}),
    [](const ::testing::TestParamInfo<PanelCase> &i) { return std::string(i.param.name); });

TEST_F(ShellFixture, TheStripLeavesATraysRowFree)
{
    // With no stored position the strip goes to the default edge, the top, where the fake tray
    // panel sits.
    QSettings().remove("bar.position");
    // The recording window system reports a 26 px tray along the top that reserves no space.
    ws->otherPanels = {QRect(0, 0, 1280, 26)};
    delegate.enterBarMode();
    ASSERT_TRUE(delegate.barWindow());
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // qMax because the real screen's available area may already start below the tray, in which
    // case its own top is the bound.
    EXPECT_EQ(delegate.barWindow()->geometry().top(), qMax(avail.top(), 26));
    delegate.exitBarMode();
}

TEST_F(ShellFixture, BarModeHidesTheWindowAndComesBack)
{
    QSignalSpy spy(&delegate, &AppDelegate::barModeActiveChanged);
    delegate.toggleBarMode();
    ASSERT_TRUE(delegate.barWindow());
    EXPECT_TRUE(delegate.barWindow()->isVisible());
    // A frameless strip, while the main window is hidden and the window system gets the "panel"
    // call.
    EXPECT_TRUE(delegate.barWindow()->flags() & Qt::FramelessWindowHint);
    // It must be able to take focus when clicked, or the shortcuts cannot reach it.
    EXPECT_FALSE(delegate.barWindow()->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(state.barModeVisible);
    EXPECT_TRUE(ws->calls.contains("panel"));

    // The second toggle removes the strip entirely (barWindow is null again) and brings the main
    // window back, which makes the two changes the spy counts.
    delegate.toggleBarMode();
    EXPECT_FALSE(delegate.barWindow());
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(state.barModeVisible);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ShellFixture, DesktopModeSurvivesBarMode)
{
    // Saved so that leaving desktop mode can be checked to restore exactly these flags.
    const Qt::WindowFlags normal = main.flags();
    delegate.toggleDesktopMode();
    EXPECT_TRUE(delegate.desktopMode());
    EXPECT_TRUE(main.flags() & Qt::WindowStaysOnBottomHint);
    EXPECT_TRUE(main.flags() & Qt::FramelessWindowHint);
    // The filter keeps both "pin" and "unpin", so a result of exactly {"pin"} also shows that no
    // unpin was sent.
    EXPECT_EQ(ws->calls.filter(QRegularExpression("pin")), (QStringList{"pin"}));
    delegate.enterBarMode();
    // Cleared so that only the calls made on leaving bar mode are checked below.
    ws->calls.clear();
    delegate.exitBarMode();
    // Lets the work queued while the window is shown again run before its flags and calls are
    // read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(main.flags() & Qt::WindowStaysOnBottomHint); // still pinned
    // The manager forgets a hidden window's pinning: it is asked again as the window maps.
    EXPECT_TRUE(ws->calls.contains("pin"));
    ws->calls.clear();
    delegate.toggleDesktopMode();
    EXPECT_EQ(main.flags(), normal);
    // Leaving desktop mode sends exactly one unpin and no pin.
    EXPECT_EQ(ws->calls.filter(QRegularExpression("pin")), (QStringList{"unpin"}));
}

TEST_F(ShellFixture, BarModeInAndOutNeverPausesTheSamplers)
{
    QSignalSpy paused(&state, &AppState::visualsPausedChanged);
    // Two full round trips: hiding the main window for the strip must never be taken as hidden
    // visuals, so the pause signal is not emitted even once.
    for (int i = 0; i < 2; ++i) {
        delegate.toggleBarMode();
        QCoreApplication::processEvents();
        delegate.toggleBarMode();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(paused.count(), 0);
    EXPECT_FALSE(state.visualsPaused());
}

TEST_F(ShellFixture, WindowComesBackWhereItWas)
{
    main.setGeometry(QRect(210, 140, 500, 320));
    delegate.enterBarMode();
    // The delegate restores the rectangle it kept on entering bar mode, not the one the window has
    // when it leaves.
    main.setGeometry(QRect(0, 0, 500, 320)); // what a manager's fresh placement would do
    delegate.exitBarMode();
    EXPECT_EQ(main.geometry(), QRect(210, 140, 500, 320));

    // Toggling desktop mode on and off changes flags, which may make a window manager place it
    // afresh; the rectangle must hold across both toggles.
    delegate.toggleDesktopMode();
    EXPECT_EQ(main.geometry(), QRect(210, 140, 500, 320));
    delegate.toggleDesktopMode();
    EXPECT_EQ(main.geometry(), QRect(210, 140, 500, 320));

    main.setGeometry(QRect(300, 200, 500, 320));
    // Closing records the last geometry; the move that follows stands in for placement while
    // hidden, which bringToFront must undo.
    main.close();
    main.setGeometry(QRect(0, 0, 500, 320));
    delegate.bringToFront();
    EXPECT_EQ(main.geometry(), QRect(300, 200, 500, 320));
}

TEST_F(ShellFixture, ClickOnTheStripActivatesIt)
{
    delegate.enterBarMode();
    QQuickWindow *strip = qobject_cast<QQuickWindow *>(delegate.barWindow());
    ASSERT_TRUE(strip);
    // Only the calls caused by the click are kept for the check.
    ws->calls.clear();
    // A click in the middle of the strip must make the delegate ask the window system to activate
    // it.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, strip->height() / 2));
    EXPECT_TRUE(ws->calls.contains("activate"));
    delegate.exitBarMode();
}

TEST_F(ShellFixture, ClosedMainWindowCountsAsHiddenAndComesBackToFront)
{
    // A close counts the same as a hide: the state marks the window hidden and the visuals paused.
    main.close();
    EXPECT_FALSE(state.mainWindowVisible);
    EXPECT_TRUE(state.visualsPaused());
    delegate.bringToFront();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(ws->calls.contains("activate"));
}

TEST(MenuBarLabel, TemperatureText)
{
    // 47.8 gives "47°", so the value is cut down and not rounded (rounding would give 48); 0.4
    // still shows "0°".
    EXPECT_EQ(MenuBarExtra::labelText(47.8), QStringLiteral("47°"));
    EXPECT_EQ(MenuBarExtra::labelText(0.4), QStringLiteral("0°"));
    // Zero, negative, NaN and out-of-range readings all give an empty label.
    EXPECT_EQ(MenuBarExtra::labelText(0.0), QString());
    EXPECT_EQ(MenuBarExtra::labelText(-3.0), QString());
    EXPECT_EQ(MenuBarExtra::labelText(std::nan("")), QString());
    EXPECT_EQ(MenuBarExtra::labelText(1e300), QString());
    EXPECT_FALSE(MenuBarExtra::menuBarIcon(47.8).isNull());
}

// The tray icon must read on a light panel and on a dark one: light mark, dark outline.
TEST(MenuBarLabel, IconHasALightMarkWithADarkOutline)
{
    // Checked first so that a missing asset fails with its own message and not as empty pixel
    // counts.
    ASSERT_FALSE(MenuBarExtra::brandMark(22).isNull()) << "the brand mark asset is missing";
    for (int side : {16, 22, 32}) {
        // Converted to ARGB32 so that pixelColor returns a real alpha for every pixel whatever
        // format the icon renders in.
        const QImage img = MenuBarExtra::menuBarIcon(0).pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        int light = 0, dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Mostly transparent pixels, such as antialiased edges, are not counted; the
                // remaining ones count as light above lightness 200 and as dark below 60.
                if (c.alpha() < 200)
                    continue;
                if (c.lightness() > 200)
                    ++light;
                else if (c.lightness() < 60)
                    ++dark;
            }
        // Each group must cover more pixels than the side length, e.g. more than 16 at 16x16, so a
        // single stray row does not pass.
        EXPECT_GT(light, side) << side;
        EXPECT_GT(dark, side) << side;
    }
}

TEST_F(ShellFixture, TrayMenuEndsWithQuit)
{
    MenuBarExtra tray(&state, &delegate);
    QStringList titles;
    // Separators are skipped, so only the titles of real actions are compared, in menu order.
    for (QAction *a : tray.contextMenu()->actions())
        if (!a->isSeparator())
            titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Comută Bar Mode (sus pe ecran)", "Comută Modul Desktop (lipit de wallpaper)",
                                   "Adu în Față", "Ieșire"}));
}

TEST(BarModeSettingsStore, DefaultsToggleAndEdge)
{
    QSettings().clear();
    // The shared instance outlives this test, so its values come from the store just cleared.
    BarModeSettings *b = BarModeSettings::shared();
    EXPECT_EQ(b->positionRaw(), QStringLiteral("top"));
    EXPECT_EQ(b->height(), 140.0);
    for (auto p : BarModeSettings::allPills())
        EXPECT_TRUE(b->isVisible(p));
    // Fourteen pills, with brand first and clock last, fix the order the settings list shows them
    // in.
    EXPECT_EQ(BarModeSettings::allPills().size(), 14);
    EXPECT_EQ(BarModeSettings::rawValue(BarModeSettings::allPills().first()), QStringLiteral("brand"));
    EXPECT_EQ(BarModeSettings::rawValue(BarModeSettings::allPills().last()), QStringLiteral("clock"));

    // The first toggle from the default writes false; the second writes true back and keeps the
    // key.
    b->toggle(BarModeSettings::Pill::fans);
    EXPECT_EQ(QSettings().value("bar.pill.fans").toBool(), false);
    b->toggle(BarModeSettings::Pill::fans);
    EXPECT_EQ(QSettings().value("bar.pill.fans").toBool(), true);
    // Only the toggled key is stored: reading defaults writes nothing.
    EXPECT_EQ(QSettings().allKeys(), QStringList{"bar.pill.fans"});

    // "Bottom" differs only in case from a known value and is not accepted: position() still reads
    // top.
    b->setPositionRaw("Bottom");
    EXPECT_EQ(b->position(), BarModeSettings::Position::top);
    // The value from rawValue is accepted and stored as "bottom".
    b->setPositionRaw(BarModeSettings::rawValue(BarModeSettings::Position::bottom));
    EXPECT_EQ(QSettings().value("bar.position").toString(), QStringLiteral("bottom"));
    EXPECT_EQ(BarModeSettings::title(BarModeSettings::Pill::network), QStringLiteral("Rețea"));
    EXPECT_EQ(BarModeSettings::key(BarModeSettings::Pill::fps), QStringLiteral("bar.pill.fps"));
}

TEST(LaunchAtLoginSwitch, MirrorsTheAutostartEntry)
{
    QTemporaryDir cfg;
    // An install path with a space, so the written Exec line needs quoting.
    LaunchAtLogin l(makeXdgAutostartItem("/opt/Corvane Apps/corvane", cfg.path()));
    EXPECT_FALSE(l.isEnabled());
    l.setEnabled(false); // not registered: the system's message, still off
    EXPECT_TRUE(l.hasError());
    EXPECT_FALSE(l.isEnabled());
    // Kept to check later that the first failure came with a message.
    const QString previous = l.lastErrorText();

    // Turning it on writes the entry under the given config folder's autostart directory.
    l.setEnabled(true);
    EXPECT_TRUE(l.isEnabled());
    EXPECT_FALSE(l.hasError()); // a success clears it
    QFile f(cfg.path() + "/autostart/corvane.desktop");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The path is quoted whole, so the space stays inside one argument.
    EXPECT_TRUE(f.readAll().contains("Exec=\"/opt/Corvane Apps/corvane\"\n"));
    f.close();
    // The same entry turned off by the desktop's own switch reads as off.
    for (const char *off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        QTemporaryDir other;
        QDir().mkpath(other.path() + "/autostart");
        QFile e(other.path() + "/autostart/corvane.desktop");
        ASSERT_TRUE(e.open(QIODevice::WriteOnly));
        e.write(QByteArray("[Desktop Entry]\nType=Application\nName=Corvane\nExec=corvane\n") + off);
        e.close();
        // An entry this object did not write but that is hidden, or disabled by GNOME's key, must
        // read as off.
        EXPECT_FALSE(LaunchAtLogin(makeXdgAutostartItem("/usr/bin/corvane", other.path())).isEnabled()) << off;
    }

    l.setEnabled(true); // already on: no call, nothing changes
    EXPECT_TRUE(l.isEnabled());
    l.setEnabled(false);
    EXPECT_FALSE(l.isEnabled());
    // f still names the entry path; turning it off removes the file and does not just mark it.
    EXPECT_FALSE(QFile::exists(f.fileName()));
    EXPECT_FALSE(previous.isEmpty());

    // A failed registration keeps the switch off with the message.
    QTemporaryDir ro;
    QFile blocker(ro.path() + "/autostart");
    // With a plain file at the autostart path the directory cannot be made, so enabling must fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    LaunchAtLogin broken(makeXdgAutostartItem("/usr/bin/corvane", ro.path()));
    broken.setEnabled(true);
    EXPECT_FALSE(broken.isEnabled());
    EXPECT_TRUE(broken.hasError());
}

// The entry as a session starts it: GLib's key-file reader, its argument splitting and the
// field-code expansion ("%%" is a literal %), desktop-file-validate on the file itself, and
// gio launch starting a stand-in installed at the same path inside a test folder.
struct InstallPath {
    const char *name;
    const char *path;
};
// The raw path is printed, not the case name, so a failure shows exactly which characters were
// involved.
void PrintTo(const InstallPath &p, std::ostream *os) { *os << p.path; }

class AutostartExec : public ::testing::TestWithParam<InstallPath> {};

TEST_P(AutostartExec, StartsTheInstalledProgram)
{
    const QString exe = QString::fromUtf8(GetParam().path);
    QTemporaryDir cfg;
    // The entry under test is written for the parameter path itself, which need not exist.
    LaunchAtLogin l(makeXdgAutostartItem(exe, cfg.path()));
    l.setEnabled(true);
    ASSERT_TRUE(l.isEnabled()) << l.lastErrorText().toStdString();
    const QByteArray file = QFile::encodeName(cfg.path() + "/autostart/corvane.desktop");

    GKeyFile *kf = g_key_file_new();
    GError *error = nullptr;
    // The error message is read only when the assertion fails, and then GLib has set the error.
    ASSERT_TRUE(g_key_file_load_from_file(kf, file.constData(), G_KEY_FILE_NONE, &error)) << error->message;
    gchar *exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", &error);
    g_key_file_free(kf);
    ASSERT_TRUE(exec) << error->message;
    gint argc = 0;
    gchar **argv = nullptr;
    // GLib splits the Exec value by shell quoting rules, the same way a session splits it before
    // starting the program.
    const bool parsed = g_shell_parse_argv(exec, &argc, &argv, &error);
    // Copied before the string is freed so that failure messages below can still show it.
    const std::string execText = exec;
    g_free(exec);
    ASSERT_TRUE(parsed) << execText << ": " << error->message;
    QStringList args;
    for (gint i = 0; i < argc; ++i) {
        const QString arg = QString::fromUtf8(argv[i]);
        // With every "%%" pair removed, any % left would be a field code a launcher expands; e.g.
        // "/opt/50%%/corvane" leaves none and becomes "/opt/50%/corvane".
        EXPECT_FALSE(QString(arg).replace("%%", "").contains('%')) << "a field code in " << execText;
        args << QString(arg).replace("%%", "%");
    }
    g_strfreev(argv);
    // The program itself; where GLib would not find it by its name, env or sh starts it.
    ASSERT_FALSE(args.isEmpty()) << execText;
    EXPECT_EQ(args.last(), exe) << execText;
    // One argument exactly when the path has no %: "/usr/bin/corvane" gives one,
    // "/opt/50%/corvane" gives more than one.
    EXPECT_EQ(args.size() == 1, !exe.contains('%')) << execText;

    QProcess validate;
    validate.start("desktop-file-validate", {QString::fromUtf8(file)});
    ASSERT_TRUE(validate.waitForFinished(20000)) << "desktop-file-validate did not run";
    // Both a zero exit and empty output are required, so warnings fail the test as well as errors.
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    EXPECT_EQ(validate.readAllStandardOutput(), QByteArray()) << execText;

    QTemporaryDir root, home;
    // cleanPath collapses the double slash from joining root and an absolute path; a path with a
    // leading space becomes a folder named by that space inside root.
    const QString standIn = QDir::cleanPath(root.path() + "/" + exe);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(standIn).path()));
    QFile prog(standIn);
    ASSERT_TRUE(prog.open(QIODevice::WriteOnly));
    // The script writes the path it was started by, $0, into the marker file named in its
    // environment.
    prog.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$STARTED_MARKER\"\n");
    prog.close();
    prog.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    LaunchAtLogin installed(makeXdgAutostartItem(standIn, home.path()));
    installed.setEnabled(true);
    const QString marker = root.filePath("started");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("STARTED_MARKER", marker);
    QProcess gio;
    gio.setProcessEnvironment(env);
    gio.start("gio", {"launch", home.path() + "/autostart/corvane.desktop"});
    ASSERT_TRUE(gio.waitForFinished(20000)) << "gio did not run";
    EXPECT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
    const auto startedAs = [&] {
        QFile f(marker);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Retried because gio may return before the started script has written the marker.
    QTRY_COMPARE(startedAs(), QFile::encodeName(standIn));
}

// Each case adds one character that shell quoting, the desktop entry format or field codes treat
// specially; the final cases combine them, add a leading space and a newline, and use non-ASCII
// letters.
INSTANTIATE_TEST_SUITE_P(InstallPaths, AutostartExec,
                         ::testing::Values(InstallPath{"Plain", "/usr/bin/corvane"},
                                           InstallPath{"Space", "/opt/Corvane Apps/corvane"},
                                           InstallPath{"Dollar", "/opt/a$b/corvane"},
                                           InstallPath{"PercentAlone", "/opt/50%/corvane"},
                                           InstallPath{"PercentQuoted", "/opt/50% off/corvane"},
                                           InstallPath{"PercentAndEquals", "/opt/a=b/50%/corvane"},
                                           InstallPath{"DoubleQuote", "/opt/say \"hi\"/corvane"},
                                           InstallPath{"Backslash", "/opt/back\\slash/corvane"},
                                           InstallPath{"TwoBackslashes", "/opt/a\\\\b/corvane"},
                                           InstallPath{"Backquote", "/opt/tick`x`/corvane"},
                                           InstallPath{"EveryOne", "/home/ana/my $apps/100%/\"q\"/b\\s/`t`/corvane"},
                                           InstallPath{"LeadingSpaceAndNewline", " /tmp/new\nline/corvane"},
                                           InstallPath{"Romanian", "/opt/aplicații/corvane"}),
                         [](const ::testing::TestParamInfo<InstallPath> &i) { return std::string(i.param.name); });

TEST(UpdaterFeed, NewestItemAndVersionOrder)
{
    // Versions compare by numeric parts: 1.10 is newer than 1.9, a missing trailing part counts as
    // zero, and 0.1 is older than 0.1.1.
    EXPECT_GT(compareVersions("1.10", "1.9"), 0);
    EXPECT_EQ(compareVersions("1.2", "1.2.0"), 0);
    EXPECT_LT(compareVersions("0.1", "0.1.1"), 0);
    const QByteArray feed = R"(<?xml version="1.0"?>
<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle" version="2.0"><channel>
 <item><title>A</title><enclosure url="https://x/a.tgz" sparkle:version="1.9" sparkle:shortVersionString="1.9"/></item>
 <item><title>B</title><sparkle:version>1.10</sparkle:version><link>https://x/b</link></item>
</channel></rss>)";
    // Item B wins as the newer version even though it carries its version as an element and its
    // link as a plain link, unlike A's enclosure attributes.
    const auto item = newestAppcastItem(feed);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->version, QStringLiteral("1.10"));
    EXPECT_EQ(item->link, QStringLiteral("https://x/b"));
    QString err;
    // A truncated document gives no item and fills the error text.
    EXPECT_FALSE(newestAppcastItem("<rss><channel><item>", &err));
    EXPECT_FALSE(err.isEmpty());
}

namespace {
// Global because a Qt message handler is a plain function pointer and cannot capture a test's
// local list.
QStringList g_logged;
void capture(QtMsgType, const QMessageLogContext &, const QString &msg) { g_logged << msg; }
} // namespace

TEST(UpdaterFeed, CheckFromAFileFeedAndAnAbortLogsOneLine)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/appcast.xml");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><sparkle:version>99.0</sparkle:version></item></channel></rss>)");
    f.close();
    QStringList shown;
    // The callback records only the title shown to the user; the message text is ignored.
    Updater u(QUrl::fromLocalFile(f.fileName()), [&](const QString &t, const QString &) { shown << t; });
    EXPECT_TRUE(u.canCheckForUpdates());
    QSignalSpy done(u.controller(), &AppcastController::checkFinished);
    u.checkForUpdates();
    ASSERT_TRUE(done.wait(5000));
    // Version 99.0 is newer than the running one, so the check ends with the update-available
    // title.
    EXPECT_EQ(shown, QStringList{"Actualizare disponibilă"});

    g_logged.clear();
    auto old = qInstallMessageHandler(capture);
    Updater missing(QUrl::fromLocalFile(dir.path() + "/none.xml"), [&](const QString &t, const QString &) { shown << t; });
    QSignalSpy done2(missing.controller(), &AppcastController::checkFinished);
    missing.checkForUpdates();
    const bool finished = done2.wait(5000);
    // The old handler is restored before any assertion, because a failing ASSERT returns at once
    // and would leave the capture installed.
    qInstallMessageHandler(old);
    ASSERT_TRUE(finished);
    // Exactly one line: the abort is logged once, with its reason after the prefix.
    ASSERT_EQ(g_logged.size(), 1);
    EXPECT_TRUE(g_logged.first().startsWith("[Updater] aborted: "));
    // The user hears of the failure the way a finished check is told.
    EXPECT_EQ(shown, (QStringList{"Actualizare disponibilă", "Verificarea a eșuat"}));

    // A feed that is no feed fails the same way.
    QFile junk(dir.path() + "/junk.xml");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("<html>moved</html>");
    junk.close();
    Updater broken(QUrl::fromLocalFile(junk.fileName()), [&](const QString &t, const QString &) { shown << t; });
    QSignalSpy done3(broken.controller(), &AppcastController::checkFinished);
    old = qInstallMessageHandler(capture);
    broken.checkForUpdates();
    const bool finished3 = done3.wait(5000);
    qInstallMessageHandler(old);
    ASSERT_TRUE(finished3);
    // An HTML page is not a feed, so it ends with the same failure title as a missing file.
    EXPECT_EQ(shown.last(), QStringLiteral("Verificarea a eșuat"));
    EXPECT_FALSE(Updater::exists()); // no shared updater until the user asks
}

#include "support/QmlTestUtil.h"

// QML must see the application's own hub, not a second one with its own monitors.
TEST_F(ShellFixture, QmlUsesTheApplicationsHub)
{
    test::QmlHarness h;
    // The QML module's AppState singleton must resolve to the fixture's state object, so the
    // pointer is compared directly.
    auto obj = h.create("import QtQuick\nimport Corvane\nQtObject { property var hub: AppState }");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->property("hub").value<QObject *>(), &state);
    state.setTab(SidebarTab::ports);
    auto obj2 = h.create("import QtQuick\nimport Corvane\nQtObject { property string tab: AppState.tab }");
    // A tab set from C++ reads in QML as its lowercase name.
    EXPECT_EQ(obj2->property("tab").toString(), QStringLiteral("ports"));
}

namespace {
// A later launch of this very process: refused the lock, it hands over from another thread
// while this one's event loop lets the running instance answer.
SingleInstance::Role launchFromAnotherThread(const QString &runtime, const QStringList &arguments)
{
    // done is atomic because this thread polls it while the asker writes it; role is read only
    // after join, so it needs no more than that.
    std::atomic<bool> done{false};
    SingleInstance::Role role = SingleInstance::Role::Primary;
    std::thread asker([&] {
        SingleInstance later(runtime);
        // claim blocks in the asker thread until the running instance answers, and that answer
        // needs this thread's event loop.
        role = later.claim(arguments, 5000);
        done = true;
    });
    // qWaitFor keeps processing events here while waiting, which lets the server side accept and
    // read the message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(done); }, 20000));
    asker.join();
    return role;
}

int highestOpenDescriptor()
{
    int highest = 0;
    // QDir::System is needed because descriptor entries are symlinks whose targets, such as
    // sockets, are not real files and are otherwise filtered out.
    for (const QString &name : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        highest = std::max(highest, name.toInt());
    return highest;
}
} // namespace

// The instance's socket takes one short message per connection: a local program that sends
// a huge length, no JSON, or nothing at all is dropped, and the next launch is still served.
TEST(SingleInstanceSocket, OddClientsAreDroppedAndTheNextLaunchIsServed)
{
    QTemporaryDir runtime;
    SingleInstance running(runtime.path());
    // The first claim in an empty runtime folder takes the lock and starts listening.
    ASSERT_EQ(running.claim({"corvane"}), SingleInstance::Role::Primary);
    ASSERT_TRUE(running.isListening());
    QList<QStringList> received;
    QObject::connect(&running, &SingleInstance::argumentsReceived, [&](const QStringList &a) { received << a; });

    auto sendRaw = [&](const QByteArray &bytes) {
        // Returned as a unique_ptr so the connection stays open for the test to watch; dropping it
        // would close it from this side.
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(running.socketPath());
        EXPECT_TRUE(socket->waitForConnected(2000));
        socket->write(bytes);
        socket->flush();
        return socket;
    };
    QByteArray huge(4, '\0');
    // A message is a 4-byte big-endian length followed by its payload; one byte over the limit
    // must get the connection dropped without the body being read.
    qToBigEndian<quint32>(quint32(SingleInstance::kMaxMessageBytes + 1), huge.data());
    auto tooLong = sendRaw(huge);
    QTRY_COMPARE_WITH_TIMEOUT(tooLong->state(), QLocalSocket::UnconnectedState, 5000);
    QByteArray junk(4, '\0');
    // A length of 5 followed by exactly five bytes that are not valid JSON.
    qToBigEndian<quint32>(5, junk.data());
    auto notJson = sendRaw(junk + "{oops");
    auto silent = sendRaw({}); // connects and says nothing: it must not hold the others up
    QTRY_COMPARE_WITH_TIMEOUT(notJson->state(), QLocalSocket::UnconnectedState, 5000);
    EXPECT_EQ(received, (QList<QStringList>{QStringList{}})); // understood as no arguments

    // Despite the three odd clients, a real launch is still served and its arguments arrive.
    EXPECT_EQ(launchFromAnotherThread(runtime.path(), {"corvane", "--tab=ports"}), SingleInstance::Role::HandedOver);
    EXPECT_EQ(received.last(), (QStringList{"corvane", "--tab=ports"}));
}


// Idle connections and a process out of descriptors pause the instance's socket, never end
// it: the failure is logged with its reason, and once descriptors are free the next launch
// is served while the silent clients are cut.
TEST(SingleInstanceSocket, RunningOutOfDescriptorsPausesTheSocketAndTheNextLaunchIsServed)
{
    SKIP_WHERE_SANITIZED();
    QTemporaryDir runtime;
    SingleInstance running(runtime.path());
    ASSERT_EQ(running.claim({"corvane"}), SingleInstance::Role::Primary);
    QList<QStringList> received;
    QObject::connect(&running, &SingleInstance::argumentsReceived, [&](const QStringList &a) { received << a; });

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A raw socket and address are used so that the connections bypass Qt and stay silent without
    // any event loop work.
    std::strcpy(address.sun_path, QFile::encodeName(running.socketPath()).constData());
    std::vector<int> silent, filler;
    g_logged.clear();
    auto old = qInstallMessageHandler(capture);
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    // The soft limit is set 64 above the highest open descriptor, and the hard limit is kept so
    // the saved limit can be put back later.
    const rlimit low{rlim_t(highestOpenDescriptor() + 64), saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Three times the number of clients served at once, so the instance must cut some of them.
    for (int i = 0; i < 3 * SingleInstance::kMaxClients; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << std::strerror(errno);
        silent.push_back(fd);
    }
    // Opens descriptors until none are left, so the server's next accept also fails for lack of
    // one.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);
    // The loop ends only once open fails, and that failure must be the per-process limit.
    ASSERT_EQ(errno, EMFILE);
    // The log is matched against the system's own text for EMFILE, in the local encoding strerror
    // uses.
    const QString reason = QString::fromLocal8Bit(std::strerror(EMFILE));
    QTRY_VERIFY_WITH_TIMEOUT(g_logged.join('\n').contains(reason), 5000);
    for (int fd : filler)
        ::close(fd);
    // Restored before the next launch, which in this test runs inside this same process.
    setrlimit(RLIMIT_NOFILE, &saved); // a later launch is a process of its own
    qInstallMessageHandler(old);

    EXPECT_EQ(launchFromAnotherThread(runtime.path(), {"corvane", "--tab=ports"}), SingleInstance::Role::HandedOver);
    EXPECT_EQ(received, (QList<QStringList>{{"corvane", "--tab=ports"}}));
    // Beyond the few served at once, the silent ones were cut to make room.
    int cut = 0;
    for (int fd : silent) {
        char byte;
        // A non-blocking recv returns 0 only once the server has closed its end; an open
        // connection with no data fails instead and is not counted.
        cut += ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
        ::close(fd);
    }
    // At most kMaxClients silent connections may still be open; all the rest must have been cut.
    EXPECT_GE(cut, int(silent.size()) - SingleInstance::kMaxClients);
}

// A runtime folder deeper than a socket address can name still gets its socket, private to
// the user, and a later launch reaches it.
TEST(SingleInstanceSocket, ARuntimeFolderTooDeepForASocketAddressIsServed)
{
    QTemporaryDir base;
    // The folder name alone is as long as sun_path, so the full socket path cannot fit in an
    // address.
    const QString deep = base.path() + '/' + QString(sizeof(sockaddr_un::sun_path), QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    SingleInstance running(deep);
    ASSERT_EQ(running.claim({"corvane"}), SingleInstance::Role::Primary);
    EXPECT_TRUE(running.isListening());
    const QFileInfo socket(running.socketPath());
    ASSERT_TRUE(socket.exists());
    // Neither group nor others may read or write the socket.
    EXPECT_FALSE(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                         | QFileDevice::WriteOther));
    QList<QStringList> received;
    QObject::connect(&running, &SingleInstance::argumentsReceived, [&](const QStringList &a) { received << a; });
    // The later launch, given the same deep folder, still reaches the running instance and hands
    // its arguments over.
    EXPECT_EQ(launchFromAnotherThread(deep, {"corvane", "--tab=crashes"}), SingleInstance::Role::HandedOver);
    EXPECT_EQ(received, (QList<QStringList>{{"corvane", "--tab=crashes"}}));
}
