#include "platform/DesktopOpener.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cerrno>

namespace corvane {

namespace {

// Later, on the context's thread, as a program's answer would come.
void answer(QObject *context, const DesktopOpener::Done &done, OpenResult result)
{
    QMetaObject::invokeMethod(context, [done, result] { done(result); }, Qt::QueuedConnection);
}

// xdg-open's exit codes: 2 a file that isn't there, 3 no tool for it, 4 the tool failed.
OpenResult fromExit(int code, QProcess::ExitStatus status)
{
    if (status != QProcess::NormalExit)
        return OpenResult::ProgramFailed;
    switch (code) {
    case 0:
        return OpenResult::Opened;
    case 2:
        return OpenResult::Missing;
    case 3:
        return OpenResult::NoProgram;
    default:
        return OpenResult::ProgramFailed;
    }
}

class XdgOpener final : public DesktopOpener {
public:
    void open(const QUrl &url, QObject *context, Done done) override
    {
        if (url.isLocalFile()) {
            // The exact bytes of the path: a name that isn't UTF-8 is still this file.
            const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
            struct stat st;
            if (::stat(path.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
                return answer(context, done, OpenResult::Missing);
        }
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (xdgOpen.isEmpty())
            return answer(context, done, QDesktopServices::openUrl(url) ? OpenResult::Opened : OpenResult::NoProgram);

        // Not owned by the opener or the caller: xdg-open may wait for the viewer it starts
        // (with no desktop environment it runs it in the foreground), and it is let go only
        // once it has ended. Its output goes where the app's does.
        auto *process = new QProcess;
        process->setProgram(xdgOpen);
        process->setArguments({QString::fromLatin1(url.toEncoded())});
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setStandardInputFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::finished, context,
                         [done](int code, QProcess::ExitStatus status) { done(fromExit(code, status)); });
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, done, context = QPointer<QObject>(context)](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart)
                                 return; // the end comes with finished()
                             if (context)
                                 answer(context, done, OpenResult::NoProgram);
                             process->deleteLater();
                         });
        process->start();
    }
};

} // namespace

std::unique_ptr<DesktopOpener> makeDesktopOpener() { return std::make_unique<XdgOpener>(); }

} // namespace corvane
