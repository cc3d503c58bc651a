#include "OpenFileLimit.h"

#include <pthread.h>

#include <QProcess>
#include <mutex>

namespace {

// The soft limit the program started with; 0 until the first raise. Written once, before
// any child starts, read between fork and exec (where only async-signal-safe calls run).
rlim_t given = 0;

void RestoreGivenLimit() {
    rlimit limit{};
    if (given != 0 && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != given) {
        limit.rlim_cur = given;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

rlim_t RaiseOpenFileLimit(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    static std::once_flag once;
    std::call_once(once, [&] {
        given = limit.rlim_cur;
        pthread_atfork(nullptr, nullptr, RestoreGivenLimit);
    });
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) {
        wanted = limit.rlim_max;
    }
    if (wanted > limit.rlim_cur) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return before;
        }
    }
    return limit.rlim_cur;
}

void GiveChildTheGivenLimit(QProcess& process) {
    process.setChildProcessModifier(RestoreGivenLimit);
}
