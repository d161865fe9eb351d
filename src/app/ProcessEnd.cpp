/*
 * Routes the ways the process can end to the app's own shutdown. A signal handler writes the
 * signal number as one byte into a pipe, and a notifier on the read end drains it in the event
 * loop, emitting received once per byte. A stored callback runs from an atexit handler at most
 * once, because it is emptied before it is called.
 */
#include "app/ProcessEnd.h"

#include "common/Log.h"
#include "monitors/SamplerScheduler.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace corvane {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};

void onSignal(int sig)
{
    // errno is saved and restored because write may change it under the interrupted code.
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    // A full pipe already holds a quit request.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// Made before main(), so it outlives the exit handler registered later.
std::function<void()> g_last;

void runUnplanned()
{
    // std::exchange empties g_last before the call, so repeated registrations run it only once.
    if (auto last = std::exchange(g_last, nullptr))
        last();
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    // The pipe is made once per process, and later objects reuse it. O_NONBLOCK keeps the handler
    // from blocking on a full pipe.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcUi) << "termination signals can't be handled:" << strerror(errno);
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        ssize_t n;
        // Reads until the pipe is empty and read fails with EAGAIN, so a burst of signals is
        // handled in one pass.
        while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
            for (ssize_t i = 0; i < n; ++i)
                emit received(bytes[i]);
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

QuitSignals::~QuitSignals()
{
    struct sigaction sa {};
    // The default action returns, so a later signal ends the process instead of writing to an
    // unread pipe.
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

void setUnplannedExit(std::function<void()> last)
{
    g_last = std::move(last);
    armUnplannedExit();
}

void armUnplannedExit()
{
    // Registered once more each time; the runs after the first find nothing left to do.
    if (std::atexit(runUnplanned) != 0)
        qCWarning(lcUi) << "no exit handler: a lost display would skip the last words";
}

void clearUnplannedExit() { g_last = nullptr; }

void boundWorkerJoins(int status)
{
    // The callback flushes stdio, then calls _exit, which skips the remaining exit handlers and
    // destructors.
    SamplerScheduler::boundJoins(std::chrono::steady_clock::now() + std::chrono::seconds(1), [status] {
        std::fflush(nullptr);
        ::_exit(status);
    });
}

bool displayConnectionLost()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    return c && xcb_connection_has_error(c) != 0;
}

} // namespace corvane
