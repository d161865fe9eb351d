#include "common/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

QString systemReason(int error) { return qt_error_string(error); }

std::optional<QString> failed(int error, const QByteArray &temp, int fd = -1)
{
    if (fd >= 0)
        ::close(fd);
    if (!temp.isEmpty())
        ::unlink(temp.constData());
    return systemReason(error);
}

} // namespace

QString writeTarget(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // As many links as the kernel itself follows; a loop beyond that is written as it stands.
    for (int depth = 0; depth < 40; ++depth) {
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(native.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size())
            return current;
        link.truncate(n);
        const QString to = QFile::decodeName(link);
        current = QDir::cleanPath(QDir::isAbsolutePath(to) ? to : QFileInfo(current).absolutePath() + QLatin1Char('/') + to);
    }
    return current;
}

std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes, const BeforeReplace &beforeReplace)
{
    const QString target = writeTarget(path);
    const QByteArray finalName = QFile::encodeName(target);
    struct stat old {};
    const bool replacing = ::stat(finalName.constData(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        return systemReason(EISDIR);

    // A new name beside the target, so the rename stays within its file system; created
    // with the user's usual mode, then given the replaced file's.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = finalName + '.' + QByteArray::number(QRandomGenerator::global()->generate() & 0xffffff, 16);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 20))
            return systemReason(errno);
    }
    if (replacing && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 07777) != 0)
        return failed(errno, temp, fd);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(n < 0 ? errno : ENOSPC, temp, fd);
        done += n;
    }
    // On disk before it replaces anything: a crash just after the rename must not leave an
    // empty file in the old one's place.
    if (::fsync(fd) != 0)
        return failed(errno, temp, fd);
    if (::close(fd) != 0)
        return failed(errno, temp);
    if (beforeReplace) {
        if (std::optional<QString> why = beforeReplace(target)) {
            ::unlink(temp.constData());
            return why;
        }
    }
    if (::rename(temp.constData(), finalName.constData()) != 0)
        return failed(errno, temp);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd); // the rename itself; nothing to undo if this fails
        ::close(dirFd);
    }
    return std::nullopt;
}

} // namespace corvane
