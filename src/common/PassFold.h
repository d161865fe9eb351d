#pragma once
// An action asked for many times before the event loop comes round runs once, on its next
// pass: a caller flooding requests (any program on the session bus may) costs one run per pass
// instead of one per request, and the requests in between cost nothing but a flag.
#include <QObject>

#include <functional>

namespace corvane {

class PassFold : public QObject {
public:
    PassFold(std::function<void()> run, QObject *parent) : QObject(parent), m_run(std::move(run)) {}

    void request()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_pending = false; // a run may ask again (a nested loop): that is a new request
                m_run();
            },
            Qt::QueuedConnection);
    }

private:
    std::function<void()> m_run;
    bool m_pending = false;
};

} // namespace corvane
