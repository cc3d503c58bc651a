#include "TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

int wakeFds[2] = {-1, -1};

// Only async-signal-safe calls here: the byte wakes the event loop, which does the rest.
// The write never blocks (a full pair already holds a wake-up) and errno is kept for the
// code the signal interrupted.
void OnSignal(int) {
    const int savedErrno = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFds[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

void QuitOnTerminationSignals(QObject* context) {
    if (wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char bytes[64];
        while (::read(wakeFds[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}
