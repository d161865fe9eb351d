#include "common/StoredSettings.h"
#include "state/BarModeSettings.h"
#include "ui/shared/SettingsStore.h"

#include "support/FileSizeLimit.h"
#include "support/SlowDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

// Counts the times the settings file is written: rewritten in place, replaced, or (Qt's
// atomic save through an unnamed temporary file) linked into place.
class FileWrites {
public:
    explicit FileWrites(const QString &path) : m_name(QFileInfo(path).fileName().toLocal8Bit())
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(m_fd, QFileInfo(path).absolutePath().toLocal8Bit().constData(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    }
    ~FileWrites() { ::close(m_fd); }
    int count()
    {
        alignas(inotify_event) char buf[8192];
        for (ssize_t n; (n = ::read(m_fd, buf, sizeof buf)) > 0;) {
            for (char *p = buf; p < buf + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                if (e->len && m_name == e->name)
                    ++m_count;
                p += sizeof(inotify_event) + e->len;
            }
        }
        return m_count;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};

QByteArray onDisk(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SettingsWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = QSettings().fileName();
        QSettings settings;
        settings.clear();
        settings.setValue("widget.theme", "ocean"); // an existing file, as on a used machine
        settings.sync();
    }
    QString path;
};

} // namespace

TEST_F(SettingsWrites, DraggingTheBarHeightSliderWritesTheFileOnceWithTheLastValue)
{
    BarModeSettings *bar = BarModeSettings::shared();
    FileWrites writes(path);
    for (int step = 0; step < 50; ++step) {
        bar->setHeight(80 + 2 * step);
        QCoreApplication::processEvents(); // the event loop turns between steps, as it does while dragging
    }
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(bar->height(), 178);
    QTRY_VERIFY(onDisk(path).contains("bar.height=178")); // once the dragging has been quiet a while
    EXPECT_GE(writes.count(), 1);
    EXPECT_LE(writes.count(), 2);
    EXPECT_TRUE(onDisk(path).contains("bar.height=178")) << onDisk(path).constData();
}

TEST_F(SettingsWrites, PendingWritesReachTheDiskWhenTheStoreGoesAway)
{
    auto store = std::make_unique<SettingsStore>();
    store->setBgIntensity(0.35);
    store->setDidFinishOnboarding(true);
    EXPECT_FALSE(onDisk(path).contains("didFinishOnboarding"));
    store.reset(); // as at quit
    const QByteArray text = onDisk(path);
    EXPECT_TRUE(text.contains("widget.bgIntensity=0.35")) << text.constData();
    EXPECT_TRUE(text.contains("didFinishOnboarding=true")) << text.constData();
}

TEST_F(SettingsWrites, OtherReadersSeeAWriteAtOnce)
{
    StoredSettings store;
    store.write(QStringLiteral("thr.cpuPct"), 70);
    EXPECT_EQ(QSettings().value("thr.cpuPct").toInt(), 70);
    EXPECT_TRUE(store.hasPendingWrite());
    store.flush();
    EXPECT_FALSE(store.hasPendingWrite());
    EXPECT_TRUE(onDisk(path).contains("thr.cpuPct=70"));
}

TEST_F(SettingsWrites, WritingTheStoredValueAgainCostsNothing)
{
    StoredSettings store;
    store.write(QStringLiteral("bar.position"), QStringLiteral("bottom"));
    store.flush();
    store.write(QStringLiteral("bar.position"), QStringLiteral("bottom"));
    EXPECT_FALSE(store.hasPendingWrite());
}

// A disk with room for the small files around a save but not for the settings themselves.
TEST_F(SettingsWrites, AFullDiskKeepsTheFileAsItWas)
{
    const QByteArray before = onDisk(path);
    StoredSettings store;
    store.write(QStringLiteral("widget.theme"), QString(4096, QLatin1Char('x')));
    {
        test::FileSizeLimit full{1024};
        store.flush();
    }
    EXPECT_EQ(onDisk(path), before);
}

TEST_F(SettingsWrites, ASaveNeverWaitsForTheDisk)
{
    StoredSettings store;
    test::DiskHold slowDisk;
    store.write(QStringLiteral("widget.theme"), QStringLiteral("forest"));
    QTRY_COMPARE(slowDisk.waiting(), 1); // once writes have been quiet a while: elsewhere
    EXPECT_EQ(slowDisk.syncsOnHoldingThread(), 0);
    EXPECT_EQ(store.value("widget.theme").toString(), QStringLiteral("forest"));
    slowDisk.release();
    StoredSettings::finishBackgroundWrites();
    EXPECT_TRUE(onDisk(path).contains("widget.theme=forest")) << onDisk(path).constData();
}

// A settings file QSettings can't read whole would lose what it can't read at the next save
// (it writes back only what it read). Such a file is moved aside untouched before anything
// is written, and the lines that read as settings carry over; a whole file stays as it is.
namespace {

QByteArray garbage(int bytes)
{
    QRandomGenerator random(40); // the same bytes every run
    QByteArray out(bytes, Qt::Uninitialized);
    for (char &c : out)
        c = char(random.bounded(256));
    return out;
}

QByteArray generalSection(const char *prefix, int from, int count)
{
    QByteArray out;
    for (int i = from; i < from + count; ++i)
        out += prefix + QByteArray::number(i) + '=' + QByteArray::number(i * 10) + '\n';
    return out;
}

enum class FileKind { Bytes, Fifo };

struct SettingsFileCase {
    const char *name;
    FileKind kind;
    QByteArray content;
    bool movedAside;
    QVariantMap readsBack; // after the next save
};
void PrintTo(const SettingsFileCase &c, std::ostream *os) { *os << c.name; }

QVariantMap keys(const char *prefix, int from, int count)
{
    QVariantMap out;
    for (int i = from; i < from + count; ++i)
        out.insert(prefix + QString::number(i), QString::number(i * 10));
    return out;
}

QVariantMap merged(QVariantMap a, const QVariantMap &b)
{
    a.insert(b);
    return a;
}

// Values of every kind QSettings writes, as it writes them.
QByteArray writtenByQSettings()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("w.conf");
    {
        QSettings s(file, QSettings::NativeFormat);
        s.setValue("calendar.icsFolders", QStringList{"/home/ana/cal, work", "/tmp/\"quoted\"; x=1"});
        s.setValue("widget.title", QStringLiteral(" Spații ș ț = ; , \\ \n end "));
        s.setValue("bar.height", 135.5);
        s.setValue("didFinishOnboarding", true);
        s.setValue("window.rect", QRect(1, 2, 300, 400));
        s.setValue("dashboard/stars/k10temp-pci-00c3_temp1", true);
        s.setValue("key with spaces", 1);
        s.setValue("empty", QString());
    }
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QVariantMap writtenValues()
{
    return {{"calendar.icsFolders", QStringList{"/home/ana/cal, work", "/tmp/\"quoted\"; x=1"}},
            {"widget.title", QStringLiteral(" Spații ș ț = ; , \\ \n end ")},
            {"bar.height", 135.5},
            {"didFinishOnboarding", true},
            {"window.rect", QRect(1, 2, 300, 400)},
            {"dashboard/stars/k10temp-pci-00c3_temp1", true},
            {"key with spaces", 1},
            {"empty", QString()}};
}

class OwnSettingsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings under a folder of their own: the stores check a path the first time they meet it.
        previous = QFileInfo(QFileInfo(StoredSettings::defaultFileName()).absolutePath()).absolutePath();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        file = StoredSettings::defaultFileName();
        QDir().mkpath(QFileInfo(file).absolutePath());
    }
    void TearDown() override { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, previous); }
    QStringList aside() const
    {
        return QDir(QFileInfo(file).absolutePath()).entryList({QFileInfo(file).fileName() + ".*"}, QDir::Files | QDir::System);
    }
    QTemporaryDir home;
    QString previous, file;
};

class SettingsFile : public OwnSettingsFolder, public ::testing::WithParamInterface<SettingsFileCase> {};

} // namespace

TEST_P(SettingsFile, WhatCanNotBeReadIsKeptAsideAndWhatCanCarriesOver)
{
    const SettingsFileCase &c = GetParam();
    if (c.kind == FileKind::Fifo) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
    }
    {
        StoredSettings store; // the first store of this path checks it
        store.write(QStringLiteral("widget.theme"), QStringLiteral("ocean"));
        store.flush();
    }
    const QStringList kept = aside();
    if (c.movedAside) {
        ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
        if (c.kind == FileKind::Bytes) {
            QFile f(QFileInfo(file).absolutePath() + '/' + kept[0]);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll() == c.content); // untouched
        }
    } else {
        EXPECT_TRUE(kept.isEmpty()) << kept.join(' ').toStdString();
    }
    QSettings after(file, QSettings::NativeFormat);
    EXPECT_EQ(after.value("widget.theme").toString(), QStringLiteral("ocean"));
    for (auto it = c.readsBack.cbegin(); it != c.readsBack.cend(); ++it) {
        QVariant got = after.value(it.key());
        if (!it.value().isValid()) {
            EXPECT_FALSE(got.isValid()) << it.key().toStdString(); // not made up from a foreign line
            continue;
        }
        ASSERT_TRUE(got.isValid()) << it.key().toStdString();
        got.convert(it.value().metaType()); // the INI text of a number or a boolean reads as a string
        EXPECT_EQ(got, it.value()) << it.key().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFile,
    ::testing::Values(
        SettingsFileCase{"GarbageBetweenValidLines", FileKind::Bytes,
                         "[General]\n" + generalSection("before", 0, 5) + garbage(3000) + "\n" + generalSection("after", 0, 5),
                         true, merged(keys("before", 0, 5), keys("after", 0, 5))},
        SettingsFileCase{"UnclosedQuoteRunsIntoTheNextLines", FileKind::Bytes,
                         "[General]\nnote=\"half\n" + generalSection("k", 0, 3), true, keys("k", 0, 3)},
        SettingsFileCase{"BackslashEscapesTheLineEnd", FileKind::Bytes, "[General]\npath=C:\\\n" + generalSection("k", 0, 2),
                         true, keys("k", 0, 2)},
        SettingsFileCase{"NotUtf8", FileKind::Bytes, "[General]\nname=Caf\xe9\n" + generalSection("k", 0, 2), true,
                         keys("k", 0, 2)},
        SettingsFileCase{"JsonFile", FileKind::Bytes, "{\n  \"widget.theme\": \"forest\",\n  \"bar.height\": 120\n}\n", true, {}},
        SettingsFileCase{"XmlPropertyList", FileKind::Bytes,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                         "<key>bar.height</key><real>120</real>\n</dict>\n</plist>\n",
                         true, {{"<?xml version", QVariant()}}},
        SettingsFileCase{"LargerThanAnyTheAppWrites", FileKind::Bytes,
                         "[General]\n" + generalSection("k", 0, 3) + generalSection("pad", 0, 100'000), true,
                         keys("k", 0, 3)},
        SettingsFileCase{"Fifo", FileKind::Fifo, {}, true, {}},
        SettingsFileCase{"WrittenByQSettings", FileKind::Bytes, writtenByQSettings(), false, writtenValues()},
        SettingsFileCase{"CommentsBlankLinesAndWindowsLineEnds", FileKind::Bytes,
                         "; by hand\r\n\r\n[General]\r\n  a = 1 ; one\r\nb=2\r\n", false, {{"a", "1"}, {"b", "2"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// A height written outside the settings screen (by hand, an older build, a bad sync) reads
// as the default; the slider's own values read back as written.
struct StoredHeight {
    const char *name;
    QVariant stored;
    double reads;
};

class BarHeightFromSettings : public ::testing::TestWithParam<StoredHeight> {};

TEST_P(BarHeightFromSettings, ReadsOnlyWhatTheSliderCouldWrite)
{
    {
        QSettings settings;
        settings.setValue("bar.height", GetParam().stored);
        settings.sync();
    }
    EXPECT_EQ(BarModeSettings::shared()->height(), GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(
    StoredValues, BarHeightFromSettings,
    ::testing::Values(StoredHeight{"Lowest", 90.0, 90.0}, StoredHeight{"Highest", 220.0, 220.0},
                      StoredHeight{"OffTheGrid", 135.5, 135.5}, StoredHeight{"ScreenCovering", 100000.0, 140.0},
                      StoredHeight{"JustAbove", 220.5, 140.0}, StoredHeight{"JustBelow", 89.5, 140.0},
                      StoredHeight{"Zero", 0.0, 140.0}, StoredHeight{"Negative", -140.0, 140.0},
                      StoredHeight{"Infinite", QStringLiteral("inf"), 140.0},
                      StoredHeight{"NotANumber", QStringLiteral("nan"), 140.0},
                      StoredHeight{"Text", QStringLiteral("tall"), 140.0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BarHeightFromSettings, SettingAnUnusableHeightStoresTheDefault)
{
    BarModeSettings *bar = BarModeSettings::shared();
    bar->setHeight(180);
    bar->setHeight(5000);
    EXPECT_EQ(bar->height(), 140.0);
    bar->setHeight(std::nan(""));
    EXPECT_EQ(bar->height(), 140.0);
    bar->flush();
    EXPECT_EQ(QSettings().value("bar.height").toDouble(), 140.0);
}

// On a full disk the damaged file stays where it is until its readable lines can take its
// place; a settings file that is a link into a dotfiles folder stays a link; a lock file that
// can't be made is logged with the system's reason.
namespace {
QStringList g_warnings;
void keepWarning(QtMsgType, const QMessageLogContext &, const QString &msg) { g_warnings << msg; }
struct Warnings {
    QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    Warnings() { g_warnings.clear(); }
    ~Warnings() { qInstallMessageHandler(previous); }
    bool say(int error) const { return g_warnings.join('\n').contains(QString::fromLocal8Bit(std::strerror(error))); }
};

class SettingsOnDisk : public OwnSettingsFolder {};
} // namespace

TEST_F(SettingsOnDisk, ADamagedFileOnAFullDiskStaysUntilItsLinesCanReplaceIt)
{
    const QByteArray damaged = "[General]\ndidFinishOnboarding=true\nwidget.theme=forest\nrefreshInterval=2\n"
                               "bar.height=120\nthr.cpuPct=85\nbar.pill.cpu=true\nbar.position=top\n"
                               "\x01\x02 not a setting\n";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(damaged) == damaged.size() && f.flush());
    {
        Warnings warnings;
        test::FileSizeLimit full{0};
        EXPECT_EQ(StoredSettings::checkFile(file).outcome, StoredSettings::FileCheck::Outcome::LeftAlone);
        EXPECT_TRUE(warnings.say(EFBIG)) << g_warnings.join('\n').toStdString();
    }
    EXPECT_TRUE(onDisk(file) == damaged) << onDisk(file).constData();
    EXPECT_TRUE(aside().isEmpty()) << aside().join(' ').toStdString();

    // Space is back: the lines that read take its place, the file itself is kept beside it.
    EXPECT_EQ(StoredSettings::checkFile(file).outcome, StoredSettings::FileCheck::Outcome::MovedAside);
    ASSERT_EQ(aside().size(), 1);
    EXPECT_TRUE(onDisk(QFileInfo(file).absolutePath() + '/' + aside()[0]) == damaged);
    QSettings after(file, QSettings::NativeFormat);
    EXPECT_EQ(after.allKeys().size(), 7);
    EXPECT_TRUE(after.value("didFinishOnboarding").toBool());
}

TEST_F(SettingsOnDisk, ASettingsFileLinkedFromADotfilesFolderStaysALink)
{
    QTemporaryDir dotfiles;
    const QString real = dotfiles.filePath("corvane.ini");
    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("[General]\nwidget.theme=ocean\nnoise \"unclosed\n") > 0 && f.flush());
    ASSERT_TRUE(QFile::link(real, file));
    {
        StoredSettings store; // checks the file through the link first
        store.write(QStringLiteral("bar.height"), 150);
        store.flush();
    }
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_EQ(QFileInfo(file).symLinkTarget(), real);
    EXPECT_EQ(QSettings(real, QSettings::IniFormat).value("bar.height").toInt(), 150);
    // The damaged original is kept beside the file it came from.
    const QStringList kept = QDir(dotfiles.path()).entryList({"corvane.ini.*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    EXPECT_TRUE(onDisk(dotfiles.filePath(kept[0])).contains("noise"));
}

TEST_F(SettingsOnDisk, ALockFileThatCanNotBeMadeIsLoggedWithTheSystemsReason)
{
    StoredSettings store;
    store.write(QStringLiteral("widget.theme"), QStringLiteral("forest"));
    Warnings warnings;
    {
        test::FileSizeLimit full{0};
        store.flush();
    }
    EXPECT_TRUE(warnings.say(EFBIG)) << g_warnings.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(file + ".lock"));
    store.flush(); // tried again once there is room
    EXPECT_TRUE(onDisk(file).contains("widget.theme=forest"));
}
