#pragma once
#include "platform/DesktopOpener.h"

#include <QList>

namespace corvane::test {

// Records what it was asked to open and answers `result` at once.
class FakeDesktopOpener final : public DesktopOpener {
public:
    OpenResult result = OpenResult::Opened;
    QList<QUrl> asked;

    void open(const QUrl &url, QObject *, Done done) override
    {
        asked << url;
        done(result);
    }
};

} // namespace corvane::test
