#include "TerminationSignals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QObject>
#include <cerrno>
#include <csignal>

#include "TestApp.h"

namespace {

// A burst of signals while the event loop is busy (a script sending SIGTERM in a loop,
// the session ending) fills the wake-up pair. The handler must neither block there,
// which would hang the program for good, nor change errno under the code it interrupted.
TEST(TerminationSignalsTest, ABurstOfSignalsNeverBlocksAndKeepsErrno) {
    TestApp();
    {
        QObject context;  // takes the wake-up with it: nothing quits later tests
        QuitOnTerminationSignals(&context);
        ::alarm(30);  // a handler blocked on a full pair ends the test here
        for (int i = 0; i < 20000; ++i) {
            errno = EDOM;
            ASSERT_EQ(std::raise(i % 2 ? SIGHUP : SIGTERM), 0);
            ASSERT_EQ(errno, EDOM) << "after signal " << i;
        }
        ::alarm(0);
    }
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(signal, SIG_DFL);
    }
}

}  // namespace
