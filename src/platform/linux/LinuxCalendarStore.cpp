#include "platform/CalendarStore.h"
#include "common/Log.h"
#include "platform/linux/ICalParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <deque>
#include <queue>
#include <set>
#include <utility>
#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace corvane {
namespace {

// Larger files are not calendars we can sensibly parse every minute.
constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
// Folders of one file per event (vdir) hold tens of thousands; stop listing somewhere sane.
constexpr qsizetype kMaxFiles = 100'000;
constexpr int kMaxFolders = 20000;
constexpr qint64 kTrimAfterBytes = 1024 * 1024;
// The rule steps of one refresh over all files (a step of libical's iterator is a microsecond
// or two); each file is sure of this over the number of files, and of more where others need less.
constexpr int64_t kStepsPerRefresh = 1'000'000;

// A calendar's bytes (at most `limit`), read only while the path is a regular file: one
// listed as such may since have become a FIFO or a device, whose open or read would wait for
// good. Empty when it cannot be read.
QByteArray readCalendarFile(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {}; // a calendar removed since it was listed
    QByteArray text;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A file system that honours the flag on files would answer "try again" instead of data.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // By its size: a buffer of the limit for every file costs more than reading them.
        text.resize(qsizetype(std::min<qint64>(st.st_size, limit)));
        qsizetype got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
            if (n > 0)
                got += n;
            else if (n == 0 || errno != EINTR)
                break;
        }
        text.truncate(got);
    }
    ::close(fd);
    return text;
}

// A folder's identity whatever path leads to it (bind mounts included).
using FolderId = std::pair<dev_t, ino_t>;

// One folder's .ics files, the first by name; `more` counts those past them.
struct FolderFiles {
    QString folder;
    QStringList files;
    qsizetype more = 0;
};

// Keeps at most `cap` files over all folders, each folder in turn: one with fewer than its
// share keeps them all, the largest give up what is over.
void shareOut(std::vector<FolderFiles> &listed, qsizetype cap)
{
    qsizetype total = 0;
    for (const FolderFiles &f : listed)
        total += f.files.size();
    if (total <= cap)
        return;
    std::vector<qsizetype> sizes;
    for (const FolderFiles &f : listed)
        sizes.push_back(f.files.size());
    std::sort(sizes.begin(), sizes.end());
    // The largest share every folder can have: the smaller ones whole, the rest `share` each.
    qsizetype share = 0, below = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const qsizetype rest = qsizetype(sizes.size() - i);
        if (below + sizes[i] * rest > cap) {
            share = (cap - below) / rest;
            break;
        }
        below += sizes[i];
    }
    qsizetype spare = cap;
    for (const FolderFiles &f : listed)
        spare -= std::min(f.files.size(), share);
    for (FolderFiles &f : listed) { // what a share leaves goes to the first folders, one each
        const qsizetype keep = std::min(f.files.size(), share + (f.files.size() > share && spare > 0 ? 1 : 0));
        if (keep > share)
            --spare;
        f.more += f.files.size() - keep;
        f.files.resize(keep);
    }
}

// The .ics files in the listed folders and their real sub-folders, breadth first: each
// folder's own files before those of its sub-folders, each folder in name order (directory
// order is arbitrary; "first listed" stays stable). A link to a file is read; a link to a
// folder is not: out of the tree it may lead anywhere (Wine's `dosdevices/z:` is `/`, /proc
// included), and a folder within the tree is reached by its own path. Each folder is read once.
std::vector<FolderFiles> icsFilesUnder(const QStringList &roots, int &foldersLeft, std::stop_token stop)
{
    std::vector<FolderFiles> listed;
    std::set<FolderId> seen;
    std::deque<QString> pending(roots.begin(), roots.end());
    int folders = 0;
    qsizetype held = 0;
    for (; !pending.empty() && folders < kMaxFolders && !stop.stop_requested(); pending.pop_front()) {
        const QString dir = pending.front();
        struct stat st;
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode)
            || !seen.insert({st.st_dev, st.st_ino}).second)
            continue;
        ++folders;
        FolderFiles here{dir, {}, 0};
        std::priority_queue<QString> first; // the first names by order, the last of them on top
        QStringList subfolders;
        for (QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot); it.hasNext() && !stop.stop_requested();) {
            it.next();
            const QFileInfo fi = it.fileInfo();
            if (fi.isDir()) {
                if (!fi.isSymLink())
                    subfolders.append(fi.filePath());
            } else if (fi.isFile() && fi.fileName().endsWith(QLatin1String(".ics"), Qt::CaseInsensitive)) {
                first.push(fi.filePath());
                if (qsizetype(first.size()) > kMaxFiles) {
                    first.pop();
                    ++here.more;
                }
            }
        }
        for (here.files.resize(qsizetype(first.size())); !first.empty(); first.pop())
            here.files[qsizetype(first.size()) - 1] = first.top();
        subfolders.sort();
        pending.insert(pending.end(), subfolders.begin(), subfolders.end());
        held += here.files.size();
        listed.push_back(std::move(here));
        if (held > 2 * kMaxFiles) { // shares only shrink as folders come: trimmed now and then
            shareOut(listed, kMaxFiles);
            held = kMaxFiles;
        }
    }
    shareOut(listed, kMaxFiles);
    foldersLeft = folders >= kMaxFolders ? int(pending.size()) : 0;
    return listed;
}

class LinuxCalendarStore final : public CalendarStore {
public:
    LinuxCalendarStore(QString dataHome, QStringList folders)
        : m_dataHome(std::move(dataHome)), m_folders(std::move(folders))
    {
    }

    bool isAuthorized() override { return !calendars().isEmpty(); }

    CalendarAccess requestAccess() override
    {
        // Nothing to ask on Linux: access is there when a calendar can be read.
        return {isAuthorized(), std::nullopt};
    }

    QStringList calendars(std::stop_token stop = {}) override
    {
        QStringList out;
        QSet<QString> seen;
        auto take = [&](const QFileInfo &fi) {
            if (!fi.isFile() || !fi.isReadable() || fi.size() > kMaxFileBytes)
                return;
            const QString canon = fi.canonicalFilePath();
            if (canon.isEmpty() || seen.contains(canon))
                return;
            seen.insert(canon);
            out.append(canon);
        };
        if (!m_dataHome.isEmpty()) {
            QDir evo(m_dataHome + QStringLiteral("/evolution/calendar"));
            const QStringList sources = evo.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &s : sources)
                take(QFileInfo(evo.filePath(s) + QStringLiteral("/calendar.ics")));
        }
        int foldersLeft = 0;
        QStringList leftOut;
        for (const FolderFiles &listed : icsFilesUnder(m_folders, foldersLeft, stop)) {
            for (const QString &f : listed.files)
                take(QFileInfo(f));
            if (listed.more > 0)
                leftOut.append(listed.folder);
        }
        if (stop.stop_requested())
            return out;
        // Said once, not on every refresh: the message holds no counts that change with each event.
        QString message;
        if (!leftOut.isEmpty())
            message = QStringLiteral("calendar files left out of %1 (%2 are read at most)")
                          .arg(leftOut.join(QStringLiteral(", ")))
                          .arg(kMaxFiles);
        if (foldersLeft > 0)
            message += (message.isEmpty() ? QString() : QStringLiteral("; "))
                + QStringLiteral("calendar folders past the first %1 not read").arg(kMaxFolders);
        if (message.isEmpty())
            m_log.cleared(QStringLiteral("calendar.icsFolders"));
        else
            m_log.failed(QStringLiteral("calendar.icsFolders"), message);
        return out;
    }

    QList<CalendarEvent> events(const QDateTime &start, const QDateTime &end, const QStringList &calendars,
                                std::stop_token stop) override
    {
        QList<CalendarEvent> out;
        int64_t left = kStepsPerRefresh;
        qint64 largest = 0;
        QSet<QString> failing;
        for (qsizetype i = 0; i < calendars.size() && !stop.stop_requested(); ++i) {
            const QString &path = calendars[i];
            const QByteArray text = readCalendarFile(path, kMaxFileBytes);
            largest = std::max<qint64>(largest, text.size());
            // Each file its share of what is left: one that needs little leaves the rest to
            // those after it, and a heavy one costs only its own rules.
            ical::Budget budget;
            budget.stop = stop;
            budget.steps = std::min<int64_t>(budget.steps, left / (calendars.size() - i));
            const int64_t share = budget.steps;
            out += ical::occurrences(text, start, end, budget);
            left -= share - std::max<int64_t>(budget.steps, 0);
            if (stop.stop_requested())
                break;
            noteCuts(path, budget, failing);
        }
#ifdef __GLIBC__
        // A large file's parse leaves its pages with this thread's heap, which would hold them
        // until the next read: hand them back to the system.
        if (largest >= kTrimAfterBytes)
            malloc_trim(0);
#endif
        if (!stop.stop_requested()) {
            for (const QString &cause : std::as_const(m_failingFiles))
                if (!failing.contains(cause))
                    m_log.cleared(cause);
            m_failingFiles = failing;
        }
        return out;
    }

private:
    // Said once per file and cause, not on every refresh.
    void noteCuts(const QString &path, const ical::Budget &budget, QSet<QString> &failing)
    {
        if (budget.cutShort) {
            const QString cause = QStringLiteral("calendar.cutShort:") + path;
            m_log.failed(cause, QStringLiteral("calendar %1: its recurring events need more work than one file is "
                                               "given per refresh; some of their occurrences are not shown")
                                    .arg(path));
            failing.insert(cause);
        }
        if (budget.rulesRefused > 0) {
            const QString cause = QStringLiteral("calendar.ruleRefused:") + path;
            m_log.failed(cause, QStringLiteral("calendar %1: a recurrence rule outside RFC 5545's ranges (%2) is not "
                                               "expanded; its event keeps only its first date")
                                    .arg(path, QString::fromUtf8(budget.refusedRule)));
            failing.insert(cause);
        }
    }

private:
    QString m_dataHome;
    QStringList m_folders;
    FailureLog m_log{lcPlatform};
    QSet<QString> m_failingFiles; // the causes above noted in the last whole refresh
};

// The desktop's store plus the folders the user listed. Its source is chosen on first use, on
// the calendar thread: the registry's D-Bus round trips must not run on the GUI thread, and
// its signals arrive on the thread that made it. Where the store runs it holds Evolution's
// own calendars; elsewhere they are read from their files.
class DesktopCalendarStore final : public CalendarStore {
public:
    DesktopCalendarStore(QString dataHome, QStringList folders)
        : m_dataHome(std::move(dataHome)), m_folders(std::move(folders))
    {
    }

    bool isAuthorized() override { return !calendars().isEmpty(); }

    CalendarAccess requestAccess() override
    {
        const bool any = isAuthorized();
        if (!any)
            openCalendarSettings(); // nothing configured: take the user to where calendars are added
        return {any, std::nullopt};
    }

    QStringList calendars(std::stop_token stop = {}) override
    {
        start();
        QStringList out = m_eds ? m_eds->calendars(stop) : QStringList();
        out += m_files->calendars(stop);
        return out;
    }

    QList<CalendarEvent> events(const QDateTime &start, const QDateTime &end, const QStringList &calendars,
                                std::stop_token stop) override
    {
        this->start();
        // Files are named by absolute paths, the store's calendars by their source ids.
        QStringList files, sources;
        for (const QString &c : calendars)
            (c.startsWith(QLatin1Char('/')) ? files : sources).append(c);
        QList<CalendarEvent> out;
        if (m_eds && !sources.isEmpty())
            out = m_eds->events(start, end, sources, stop);
        if (!files.isEmpty())
            out += m_files->events(start, end, files, stop);
        return out;
    }

private:
    void start()
    {
        if (m_files)
            return;
        m_eds = makeEdsCalendarStore();
        m_files = makeIcsFileCalendarStore(m_eds ? QString() : m_dataHome, m_folders);
    }

    QString m_dataHome;
    QStringList m_folders;
    std::unique_ptr<CalendarStore> m_eds;
    std::unique_ptr<CalendarStore> m_files;
};

} // namespace

std::unique_ptr<CalendarStore> makeIcsFileCalendarStore(const QString &dataHome, const QStringList &folders)
{
    return std::make_unique<LinuxCalendarStore>(dataHome, folders);
}

bool openCalendarSettings()
{
    // The applications that add and switch on calendars, most common desktops first.
    const struct {
        const char *program;
        QStringList args;
    } candidates[] = {
        {"gnome-calendar", {}},
        {"evolution", {QStringLiteral("--component=calendar")}},
        {"korganizer", {}},
        {"gnome-control-center", {QStringLiteral("online-accounts")}},
    };
    for (const auto &c : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
        if (!path.isEmpty() && QProcess::startDetached(path, c.args))
            return true;
    }
    return false;
}

std::unique_ptr<CalendarStore> makeLinuxCalendarStore()
{
    QSettings settings;
    return std::make_unique<DesktopCalendarStore>(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        settings.value(QStringLiteral("calendar.icsFolders")).toStringList());
}

} // namespace corvane
