/*
 * Raises the soft open-file limit to the hard limit and returns the soft limit then in force: 0
 * when it cannot be read, the old value when raising it fails.
 */
#include "platform/OpenFileLimit.h"
#include "common/Log.h"

#include <cerrno>
#include <sys/resource.h>

namespace corvane {

uint64_t raiseOpenFileLimit()
{
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0)
        return 0;
    if (lim.rlim_cur >= lim.rlim_max)
        return lim.rlim_cur;
    const rlim_t before = lim.rlim_cur;
    lim.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) {
        qCWarning(lcPlatform).noquote() << "open-file limit stays at" << before << ":" << errnoMessage(errno);
        return before;
    }
    return lim.rlim_cur;
}

} // namespace corvane
