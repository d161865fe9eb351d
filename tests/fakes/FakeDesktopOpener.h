#pragma once
#include "platform/DesktopOpener.h"

#include <QList>
#include <QObject>
#include <QPointer>

namespace corvane::test {

// Records what it was asked to open and answers `result` at once; with `later` set, each
// answer waits for answerNext(), and is dropped when its context has gone by then, as the
// desktop's are.
class FakeDesktopOpener final : public DesktopOpener {
public:
    OpenResult result = OpenResult::Opened;
    bool later = false;
    QList<QUrl> asked;

    void open(const QUrl &url, QObject *context, Done done) override
    {
        asked << url;
        if (later)
            m_waiting << Waiting{context, std::move(done)};
        else
            done(result);
    }
    // Answers the oldest open still waiting; false when none waits.
    bool answerNext(OpenResult r)
    {
        if (m_waiting.isEmpty())
            return false;
        const Waiting w = m_waiting.takeFirst();
        if (w.context)
            w.done(r);
        return true;
    }

private:
    struct Waiting {
        QPointer<QObject> context;
        Done done;
    };
    QList<Waiting> m_waiting;
};

} // namespace corvane::test
