/*
 * Connects a CrashLogMonitor's scans to QML. Each published scan goes to apply, which updates the
 * keyed model and raises the revision. The error text is rebuilt only when the failure list
 * changed. Opening the folder or a report goes through an OpenOutcome, which is AppState's shared
 * one when there is one. CrashReportText reads the selected report's body asynchronously and uses
 * a token so that only the newest selection's read reaches the pane.
 */
#include "ui/tabs/CrashLogReader.h"

#include "state/AppState.h"

#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane {

CrashLogReader::CrashLogReader(QObject *parent) : CrashLogReader(CrashLogMonitor::systemSources(), parent) {}

CrashLogReader::CrashLogReader(QList<CrashSource> sources, QObject *parent)
    : QObject(parent),
      m_opens(AppState::shared() ? AppState::shared()->crashLogOpen() : new OpenOutcome(this)),
      m_monitor(new CrashLogMonitor(std::move(sources), this)), m_model(new KeyedListModel(this))
{
    connect(m_opens, &OpenOutcome::errorChanged, this, &CrashLogReader::openErrorChanged);
    // The model matches rows across updates by the "key" field, so this is set before the first
    // scan's rows arrive.
    m_model->setKeyField(QStringLiteral("key"));
    connect(m_monitor, &CrashLogMonitor::published, this, &CrashLogReader::apply);
    connect(m_monitor, &CrashLogMonitor::scanningChanged, this, &CrashLogReader::scanningChanged);
}

CrashLogReader::~CrashLogReader() = default;

void CrashLogReader::apply()
{
    // Comparing the lists keeps a scan that fails the same way as the last one from emitting
    // lastErrorChanged.
    if (m_monitor->failures() != m_failures) {
        m_failures = m_monitor->failures();
        m_lastError = failureText(m_failures);
        emit lastErrorChanged();
    }
    // Rows of unchanged reports stay as they are: the view keeps its place and selection.
    m_model->setItems(m_monitor->rows());
    // The revision rises on every publish, even when no row changed.
    ++m_revision;
    emit entriesChanged();
}

QVariant CrashLogReader::entryFor(const QString &key) const
{
    const CrashLogEntry *e = m_monitor->entry(key);
    // An unknown key gives a null QML value rather than an empty entry.
    return e ? QVariant::fromValue(*e) : QVariant::fromValue(nullptr);
}

void CrashLogReader::openFolder()
{
    // With no report folder, nothing is opened.
    if (!reportFolder().isEmpty())
        m_opens->open(QUrl::fromLocalFile(reportFolder()), OpenSubject::CrashFolder, reportFolder());
}

void CrashLogReader::openReport(const QString &key)
{
    const CrashLogEntry *e = m_monitor->entry(key);
    // An unknown key, or an entry that cannot be opened, is ignored.
    if (!e || !e->canOpen())
        return;
    // Empty when the file is no longer the one read: then the viewer is not asked.
    m_opens->open(m_monitor->openableUrl(key), OpenSubject::CrashReport, e->path);
}

QString CrashLogReader::reasonText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("acces refuzat");
    case ENOTDIR:
        return QStringLiteral("nu este un folder");
    case ELOOP:
        return QStringLiteral("prea multe legături simbolice");
    case EIO:
        return QStringLiteral("eroare de intrare/ieșire");
    case ENOTCONN:
    case ESTALE:
    case ENODEV:
    case ENXIO:
    case EHOSTDOWN:
    case ETIMEDOUT:
        return QStringLiteral("sistemul de fișiere nu răspunde");
    case EBADMSG:
    case EUCLEAN:
        return QStringLiteral("fișiere deteriorate");
    case ENOMEM:
    case EMFILE:
    case ENFILE:
        return QStringLiteral("resurse de sistem epuizate");
    default:
        // Codes not grouped above are shown by their symbolic name, for example "eroare ENOENT",
        // or by number when the name is unknown.
        if (const char *name = ::strerrorname_np(error))
            return QStringLiteral("eroare ") + QLatin1String(name);
        return QStringLiteral("eroare ") + QString::number(error);
    }
}

QVariant CrashLogReader::failureText(const QList<CrashSourceFailure> &failures)
{
    if (failures.isEmpty())
        return {};
    QStringList lines;
    for (const CrashSourceFailure &f : failures)
        lines << QStringLiteral("Nu pot citi ") + (f.folder.isEmpty() ? QStringLiteral("jurnalul systemd") : f.folder)
                + QStringLiteral(": ") + reasonText(f.error) + QLatin1Char('.');
    return lines.join(QLatin1Char('\n'));
}


// ---- Detail text ------------------------------------------------------------------------

CrashReportText::CrashReportText(QObject *parent) : QObject(parent) {}
CrashReportText::~CrashReportText() = default;

void CrashReportText::setEntry(const QVariant &entry)
{
    // A QVariant that holds no CrashLogEntry gives a default entry whose key is empty.
    const CrashLogEntry next = entry.value<CrashLogEntry>();
    const CrashLogEntry current = m_entry.value<CrashLogEntry>();
    // A rescan hands the same report again: keep the text (and the place in it).
    if (m_entry.isValid() && next.key == current.key && next.size == current.size && next.mtimeNs == current.mtimeNs
        && next.inode == current.inode)
        return;
    m_entry = entry;
    emit entryChanged();
    // The token is raised before the empty-key return, so a read still pending for the previous
    // entry is dropped either way.
    const quint64 token = ++m_token;
    if (next.key.isEmpty())
        return;
    // loadingChanged is emitted only when the loading flag actually changes.
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
    }
    CrashLogMonitor::readReportLater(next, kMaxBytes, this, [this, token](CrashReportBody body) {
        if (token == m_token) // else a later selection owns the pane now
            show(std::move(body));
    });
}

void CrashReportText::show(CrashReportBody body)
{
    if (body.text) {
        m_content = std::move(*body.text);
        m_lines = std::move(body.lines);
    } else {
        // A failed read shows the unreadable text both as the content and as its only line.
        m_content = kUnreadable;
        m_lines = QStringList{kUnreadable};
    }
    m_note.clear();
    if (body.text && body.truncated) {
        const QLocale locale;
        m_note = QStringLiteral("Raport trunchiat: afișez primii ")
            + locale.formattedDataSize(kMaxBytes, 1, QLocale::DataSizeIecFormat) + QStringLiteral(" din ")
            + locale.formattedDataSize(std::max(body.size, kMaxBytes), 1, QLocale::DataSizeIecFormat)
            + QLatin1Char('.');
    }
    // Loading ends only after the new content is in place, so a binding on either signal sees the
    // finished text.
    m_loading = false;
    emit contentChanged();
    emit loadingChanged();
}

} // namespace corvane
