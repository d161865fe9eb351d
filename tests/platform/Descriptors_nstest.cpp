// Open files on a host of many network links and processes, under the desktop's usual soft
// limit of 1,024 (scripts/run-under.sh netns makes the veth pairs and promises the limit).
#include "platform/HostStats.h"
#include "platform/NetworkCounters.h"
#include "platform/ProcessTable.h"
#include "support/Sanitized.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace corvane;

namespace {

int openDescriptors()
{
    return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

QStringList g_lines;
void keepLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (QByteArray(context.category).startsWith("corvane.") && type != QtDebugMsg)
        g_lines << text;
}

// Enough processes that a table holding a file for each would hold hundreds.
struct Sleepers {
    explicit Sleepers(int n)
    {
        char path[] = "/bin/sleep", arg[] = "infinity";
        char *argv[] = {path, arg, nullptr};
        while (n-- > 0) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Gone with the test however it ends, and holding none of its output pipes
                // (ctest waits for those to close).
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                const int null = ::open("/dev/null", O_RDWR);
                ::dup2(null, 1), ::dup2(null, 2);
                ::execv(path, argv);
                ::_exit(127);
            }
            if (pid > 0)
                pids.push_back(pid);
        }
    }
    ~Sleepers()
    {
        for (const pid_t pid : pids)
            ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    }
    int readBy(ProcessTable &table) const
    {
        table.listPids();
        return int(std::count_if(pids.begin(), pids.end(), [&](pid_t p) { return table.taskInfo(p).has_value(); }));
    }
    std::vector<pid_t> pids;
};

int vethLinks(const std::optional<QList<InterfaceCounters>> &list)
{
    return list ? int(std::count_if(list->begin(), list->end(), [](const auto &i) { return i.name.startsWith(u'v') && !i.physical; })) : -1;
}

// The launcher promises the namespace and the limit: without them this is a failure.
int promisedPairs()
{
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    EXPECT_EQ(lim.rlim_cur, 1024u) << "run under scripts/run-under.sh netns";
    return qEnvironmentVariableIntValue("CORVANE_VETH_PAIRS");
}

} // namespace

// Whatever the links and processes, the readers hold few files. With every descriptor
// taken, the readers that hold theirs go on; the process table, which opens a file for most
// processes, reads what it can and says so once, and once more when it can again.
TEST(ManyLinksAndProcesses, HoldFewDescriptorsAndOutlastTheLimit)
{
    SKIP_WHERE_SANITIZED();
    const int pairs = promisedPairs();
    Sleepers sleepers(500);
    const int count = int(sleepers.pids.size());
    const int before = openDescriptors();
    auto net = makeLinuxNetworkCounters();
    auto host = makeLinuxHostStats();
    auto table = makeLinuxProcessTable();
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(vethLinks(net->interfaces()), 2 * pairs);
        EXPECT_EQ(sleepers.readBy(*table), count);
        ASSERT_TRUE(host->cpuLoad());
    }
    // Two files per link or one per process would pass the 1,024 many times over.
    EXPECT_LT(openDescriptors() - before, 1024 / 8);

    g_lines.clear();
    const auto previous = qInstallMessageHandler(keepLine);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    const int err = errno;
    int partial = 0, links = 0;
    bool cpu = true;
    for (int pass = 0; pass < 3; ++pass) {
        links = vethLinks(net->interfaces());
        cpu = cpu && host->cpuLoad();
        partial = sleepers.readBy(*table);
    }
    for (const int fd : fillers)
        ::close(fd);
    const QStringList whileFull = std::exchange(g_lines, {});
    const int after = sleepers.readBy(*table);
    sleepers.readBy(*table);
    qInstallMessageHandler(previous);

    EXPECT_EQ(err, EMFILE);
    EXPECT_EQ(links, 2 * pairs);
    EXPECT_TRUE(cpu);
    EXPECT_LT(partial, count);
    EXPECT_EQ(after, count);
    ASSERT_EQ(whileFull.size(), 1) << whileFull.join('\n').toStdString();
    EXPECT_TRUE(whileFull[0].contains(QString::fromLocal8Bit(strerror(EMFILE)))) << whileFull[0].toStdString();
    EXPECT_EQ(g_lines.size(), 1) << g_lines.join('\n').toStdString();
}

// The app takes the hard limit for itself at start.
TEST(ManyLinksAndProcesses, TheAppRaisesItsOpenFileLimit)
{
    promisedPairs();
    QTemporaryDir home;
    const QString runtime = home.filePath("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        ASSERT_TRUE(QDir().mkpath(home.filePath(var)));
        env.insert(var, home.filePath(var));
    }
    env.insert("XDG_RUNTIME_DIR", runtime);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(CORVANE_BINARY_DIR "/corvane"), {});
    ASSERT_TRUE(app.waitForStarted());
    // Listening for a second launch: well past the start.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(runtime + "/corvane.sock") || app.state() != QProcess::Running; }, 60000));
    QFile limits(QStringLiteral("/proc/%1/limits").arg(app.processId()));
    QByteArray line;
    if (app.state() == QProcess::Running && limits.open(QIODevice::ReadOnly))
        for (const QByteArray &l : limits.readAll().split('\n'))
            if (l.startsWith("Max open files"))
                line = l.simplified();
    app.terminate();
    app.waitForFinished(30000);
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    const QByteArray hard = QByteArray::number(qulonglong(lim.rlim_max));
    EXPECT_EQ(line.toStdString(), ("Max open files " + hard + ' ' + hard + " files").toStdString());
}
