#pragma once
// Replacing a file whole or not at all.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {

// The file a write to `path` replaces: the end of `path`'s chain of links (also when that
// end doesn't exist yet), else `path` itself. Replacing it keeps the links.
QString writeTarget(const QString &path);

// Called once the new bytes are on disk beside `target`, before they take its place; a
// reason returned stops the write and leaves `target` as it was.
using BeforeReplace = std::function<std::optional<QString>(const QString &target)>;

// Writes `bytes` to a new file beside `path`'s target (see writeTarget), synced to disk,
// that takes the target's place only once every byte of it is there; otherwise the target
// stays as it was. Returns why it failed (the system's reason), nothing on success.
std::optional<QString> writeAtomically(const QString &path, const QByteArray &bytes,
                                       const BeforeReplace &beforeReplace = {});

} // namespace corvane
