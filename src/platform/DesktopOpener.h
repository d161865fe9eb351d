#pragma once
// Handing a file or a folder to the desktop's default program for it.
#include <QUrl>

#include <functional>
#include <memory>

class QObject;

namespace corvane {

// How the desktop answered an open.
enum class OpenResult {
    Opened,
    Missing,       // nothing at that path
    NoProgram,     // no program for that type, or no launcher at all
    ProgramFailed, // the program for it gave up
};

class DesktopOpener {
public:
    using Done = std::function<void(OpenResult)>;
    virtual ~DesktopOpener() = default;
    // Hands `url` to the desktop without waiting for it. `done` runs later on `context`'s thread
    // with the desktop's own answer, unless `context` is gone by then; the opener itself may go
    // at once.
    virtual void open(const QUrl &url, QObject *context, Done done) = 0;
};

// Through xdg-open, whose exit tells how it went; Qt's desktop services where there is none.
std::unique_ptr<DesktopOpener> makeDesktopOpener();

} // namespace corvane
