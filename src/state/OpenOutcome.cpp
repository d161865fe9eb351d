#include "state/OpenOutcome.h"

#include <QDir>

namespace corvane {

QString openFailureText(OpenSubject subject, const QString &path, OpenResult why)
{
    if (why == OpenResult::Opened)
        return {};
    // The crash tab says it on one line beside its list; the report in a message box.
    if (subject == OpenSubject::PdfReport) {
        const QString cause = why == OpenResult::Missing ? QStringLiteral("Fișierul nu mai există.")
            : why == OpenResult::ProgramFailed           ? QStringLiteral("Programul care deschide fișiere PDF a eșuat.")
                                                         : QStringLiteral("Desktopul nu are un program care să deschidă fișiere PDF.");
        return QStringLiteral("Raportul a fost salvat în „%1”, dar nu a putut fi deschis.\n%2")
            .arg(QDir::toNativeSeparators(path), cause);
    }
    QString cause;
    switch (why) {
    case OpenResult::Missing:
        cause = subject == OpenSubject::CrashFolder ? QStringLiteral("folderul nu există.")
                                                    : QStringLiteral("fișierul a fost șters sau înlocuit după citire.");
        break;
    case OpenResult::ProgramFailed:
        cause = QStringLiteral("programul care îl deschide a eșuat.");
        break;
    case OpenResult::NoProgram:
    case OpenResult::Opened:
        cause = QStringLiteral("desktopul nu are un program care să-l deschidă.");
        break;
    }
    return QStringLiteral("Nu pot deschide ") + path + QStringLiteral(": ") + cause;
}

OpenOutcome::OpenOutcome(QObject *parent) : QObject(parent), m_opener(makeDesktopOpener()) {}
OpenOutcome::~OpenOutcome() = default;

void OpenOutcome::setError(const QString &text)
{
    if (text == m_error)
        return;
    m_error = text;
    emit errorChanged();
}

void OpenOutcome::open(const QUrl &url, OpenSubject subject, const QString &path)
{
    const quint64 token = ++m_token;
    // A new attempt: an earlier failure no longer stands (a viewer may stay open long before
    // its launcher answers).
    setError(QString());
    const auto answered = [this, token, subject, path](OpenResult result) {
        if (token == m_token)
            setError(openFailureText(subject, path, result));
    };
    if (url.isEmpty())
        answered(OpenResult::Missing);
    else
        m_opener->open(url, this, answered);
}

void OpenOutcome::dismiss()
{
    ++m_token; // an answer still on its way was not asked for any more
    setError(QString());
}

} // namespace corvane
