#pragma once
// What the desktop answered to the last open asked from one place, held by the hub so that an
// answer that comes after the user left the screen that asked is still said when they return.
#include "platform/DesktopOpener.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

// What was handed to the desktop, for the words of a failure.
enum class OpenSubject {
    CrashFolder, // the crash-report folder
    CrashReport, // one crash report
    PdfReport,   // the system report just saved
};

// The user's words for an open the desktop did not do, naming `path`; empty when it opened.
QString openFailureText(OpenSubject subject, const QString &path, OpenResult why);

class OpenOutcome : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by AppState")
    // Empty while an open is on its way, after one the desktop took and once dismissed; else
    // why the last one failed, with its path.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit OpenOutcome(QObject *parent = nullptr);
    ~OpenOutcome() override;

    QString error() const { return m_error; }
    // The desktop's own programs unless given.
    void setOpener(std::unique_ptr<DesktopOpener> opener) { m_opener = std::move(opener); }

    // Hands `url` to the desktop; a failure is said against `path`. A later open, or a
    // dismissal, makes the answer of an earlier one count no more. An empty `url`: the file
    // is no longer there to be opened.
    void open(const QUrl &url, OpenSubject subject, const QString &path);
    Q_INVOKABLE void dismiss();

signals:
    void errorChanged();

private:
    void setError(const QString &text);

    std::unique_ptr<DesktopOpener> m_opener;
    QString m_error;
    quint64 m_token = 0;
};

} // namespace corvane
