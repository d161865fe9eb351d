// The samplers' open files on a host of many network links and processes, under the
// desktop's usual soft limit of 1,024 (scripts/run-under.sh netns makes the veth pairs).
#include "monitors/NetworkMonitor.h"
#include "monitors/ProcessMonitor.h"
#include "platform/Clock.h"
#include "platform/HostStats.h"
#include "platform/NetworkCounters.h"
#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;

namespace {

int openDescriptors() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size()); }

QStringList g_lines;
void keepLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (QByteArray(context.category).startsWith("corvane.") && type != QtDebugMsg)
        g_lines << text;
}

// Processes enough that a table holding a file per process would hold hundreds.
class Sleepers {
public:
    explicit Sleepers(int n)
    {
        char sleepPath[] = "/bin/sleep", untilKilled[] = "infinity";
        char *argv[] = {sleepPath, untilKilled, nullptr};
        for (int i = 0; i < n; ++i) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0)
                m_pids.push_back(pid);
        }
    }
    ~Sleepers()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    int count() const { return static_cast<int>(m_pids.size()); }
    // How many of them a pass of the table reads.
    int readBy(ProcessTable &table) const
    {
        table.listPids();
        int n = 0;
        for (const pid_t pid : m_pids)
            n += table.taskInfo(pid) ? 1 : 0;
        return n;
    }

private:
    std::vector<pid_t> m_pids;
};

int vethLinks(const QList<InterfaceCounters> &list)
{
    int n = 0;
    for (const auto &i : list)
        n += i.name.startsWith(u'v') && !i.physical ? 1 : 0;
    return n;
}

} // namespace

class ManyLinksAndProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The launcher promises the namespace and the limit: without them this is a failure.
        m_pairs = qEnvironmentVariableIntValue("CORVANE_VETH_PAIRS");
        ASSERT_GE(m_pairs, 100) << "run under scripts/run-under.sh netns";
        rlimit lim{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
        ASSERT_EQ(lim.rlim_cur, 1024u);
    }
    int m_pairs = 0;
};

// Whatever the links and processes, the readers hold a few files, far inside the limit.
TEST_F(ManyLinksAndProcesses, HoldFewDescriptors)
{
    Sleepers sleepers(500);
    ASSERT_EQ(sleepers.count(), 500);
    const int before = openDescriptors();
    auto net = makeLinuxNetworkCounters();
    ProcessSampler processes(makeLinuxProcessTable(), Clock::system());
    for (int pass = 0; pass < 3; ++pass) {
        const auto list = net->interfaces();
        ASSERT_TRUE(list);
        EXPECT_EQ(vethLinks(*list), 2 * m_pairs);
        EXPECT_GT(processes.sample().count, sleepers.count());
    }
    const int held = openDescriptors() - before;
    // Two files per link or one per process would pass the 1,024 many times over.
    EXPECT_LT(held, 1024 / 8) << held << " descriptors held";
}

// With every descriptor taken, the readers that hold theirs go on; the process table, which
// opens a file for most processes, reads what it can and says so once, and once more when
// it can again.
TEST_F(ManyLinksAndProcesses, OutOfDescriptorsDegradesOneReadingLoggedOnce)
{
    Sleepers sleepers(200);
    ASSERT_EQ(sleepers.count(), 200);
    auto net = makeLinuxNetworkCounters();
    auto host = makeLinuxHostStats();
    auto table = makeLinuxProcessTable();
    ASSERT_TRUE(net->interfaces());
    ASSERT_TRUE(host->cpuLoad());
    ASSERT_EQ(sleepers.readBy(*table), sleepers.count());

    g_lines.clear();
    const auto previous = qInstallMessageHandler(keepLine);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    const int err = errno;
    int partial = 0;
    bool listed = true, cpu = true;
    for (int pass = 0; pass < 3; ++pass) {
        const auto list = net->interfaces();
        listed = listed && list && vethLinks(*list) == 2 * m_pairs;
        cpu = cpu && host->cpuLoad().has_value();
        partial = sleepers.readBy(*table);
    }
    for (const int fd : fillers)
        ::close(fd);
    const QStringList whileFull = g_lines;
    g_lines.clear();
    const int after = sleepers.readBy(*table);
    sleepers.readBy(*table);
    qInstallMessageHandler(previous);

    EXPECT_EQ(err, EMFILE);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(cpu);
    EXPECT_LT(partial, sleepers.count());
    EXPECT_EQ(after, sleepers.count());
    ASSERT_EQ(whileFull.size(), 1) << whileFull.join('\n').toStdString();
    EXPECT_TRUE(whileFull[0].contains(QString::fromLocal8Bit(strerror(EMFILE)))) << whileFull[0].toStdString();
    EXPECT_EQ(g_lines.size(), 1) << g_lines.join('\n').toStdString();
}

// The app takes the hard limit for itself at start, before anything of Qt's is made.
TEST_F(ManyLinksAndProcesses, TheAppRaisesItsOpenFileLimit)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(CORVANE_BINARY_DIR "/corvane"), {});
    ASSERT_TRUE(app.waitForStarted());
    // Listening for a second launch: well past the start.
    const bool up = QTest::qWaitFor(
        [&] { return QFile::exists(runtime + "/corvane.sock") || app.state() == QProcess::NotRunning; }, 60000);
    QFile limits(QStringLiteral("/proc/%1/limits").arg(app.processId()));
    const bool readable = limits.open(QIODevice::ReadOnly);
    const QByteArray text = limits.readAll();
    const bool running = app.state() == QProcess::Running;
    app.terminate();
    app.waitForFinished(30000);
    ASSERT_TRUE(up && running && readable);
    rlimit lim{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
    QByteArray line;
    for (const QByteArray &l : text.split('\n'))
        if (l.startsWith("Max open files"))
            line = l.simplified();
    const QByteArray hard = QByteArray::number(qulonglong(lim.rlim_max));
    EXPECT_EQ(line.toStdString(), ("Max open files " + hard + ' ' + hard + " files").toStdString());
}
