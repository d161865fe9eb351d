// The tests' private session bus on a machine whose desktop installs services of its own.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TestSessionBus, OffersNoneOfTheDesktopsServices)
{
    // A notification server that waits for its shell, where session buses look for services.
    QTemporaryDir data;
    ASSERT_TRUE(QDir().mkpath(data.filePath("dbus-1/services")));
    QFile service(data.filePath("dbus-1/services/org.freedesktop.Notifications.service"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/sleep 600\n");
    service.close();

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_DIRS", data.path());
    client.setProcessEnvironment(env);
    client.start(CORVANE_SOURCE_DIR "/scripts/run-under.sh",
                 {"dbus", "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                  "/org/freedesktop/DBus", "org.freedesktop.DBus.ListActivatableNames"});
    ASSERT_TRUE(client.waitForFinished(60000));
    const QByteArray names = client.readAllStandardOutput();
    EXPECT_TRUE(names.contains("\"org.freedesktop.DBus\"")) << names.constData(); // the bus answered
    EXPECT_FALSE(names.contains("org.freedesktop.Notifications")) << names.constData();
}
