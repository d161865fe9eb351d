#pragma once
// While it lives, writes past `bytes` into any file of this process fail, as on a full disk.
#include <csignal>
#include <sys/resource.h>

namespace corvane::test {

struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) : handler(std::signal(SIGXFSZ, SIG_IGN)) // fail, don't kill
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited{bytes, saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved), std::signal(SIGXFSZ, handler); }
    rlimit saved{};
    void (*handler)(int);
};

} // namespace corvane::test
