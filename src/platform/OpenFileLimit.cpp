#include "OpenFileLimit.h"

#include <fstream>

namespace {

// The most descriptors a process may have; setrlimit refuses more, also for root.
rlim_t KernelCeiling() {
    std::ifstream file("/proc/sys/fs/nr_open");
    rlim_t ceiling = 0;
    return (file >> ceiling) ? ceiling : 0;
}

}  // namespace

rlim_t RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    rlim_t wanted = limit.rlim_max;
    if (wanted == RLIM_INFINITY) {
        wanted = KernelCeiling();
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
