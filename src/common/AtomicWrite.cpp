#include "common/AtomicWrite.h"

#include <QSaveFile>

namespace corvane {

std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered: QSaveFile::commit() heeds only failures of the writes made before it. Bytes
    // still in its buffer are written by the flush inside commit(), and when that write fails
    // (a full disk) the short file still replaces the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    for (qsizetype done = 0; done < bytes.size();) {
        // A short write gives no reason; the next one fails with it.
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return file.errorString(); // the temporary file goes with `file`
        done += qsizetype(n);
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace corvane
