#pragma once
// Replacing a file whole or not at all.
#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane {

// Writes `bytes` to a new file that takes `path`'s place only once every byte of it is
// written; otherwise `path` stays as it was. Returns why it failed, nothing on success.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes);

} // namespace corvane
