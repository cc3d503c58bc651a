#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QProcess>
#include <functional>

#include "IdleInhibitor.h"
#include "LinuxShell.h"

namespace {

// logind's Inhibit on a private bus: each lock is a pipe whose read end the test
// keeps; the lock is given back when every write end is closed.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

  public:
    ~FakeLogind() override {
        for (int fd : locks) {
            close(fd);
        }
    }

    QStringList requests;  // what, who, why, mode of each Inhibit call
    std::vector<int> locks;

    // True once the write end of lock `i` is closed everywhere.
    bool Released(size_t i) const {
        pollfd p{locks.at(i), POLLIN, 0};
        char byte;
        return poll(&p, 1, 0) == 1 && read(locks.at(i), &byte, 1) == 0;
    }

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        requests.append(QStringList{what, who, why, mode}.join('|'));
        int ends[2];
        if (pipe(ends) != 0) {
            return {};
        }
        locks.push_back(ends[0]);
        QDBusUnixFileDescriptor lock(ends[1]);  // a duplicate goes to the caller
        close(ends[1]);
        return lock;
    }
};

bool Eventually(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

class IdleInhibitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        daemon_.setProgram("dbus-daemon");
        daemon_.setArguments({"--session", "--nofork", "--print-address=1"});
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) {
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps installs it)";
        }
        ASSERT_TRUE(daemon_.waitForReadyRead(5000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus("fake-logind");
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    // Puts the fake logind on the bus.
    void StartLogind() {
        QDBusConnection bus = QDBusConnection::connectToBus(address_, "fake-logind");
        ASSERT_TRUE(bus.registerService("org.freedesktop.login1"));
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/login1", &logind_, QDBusConnection::ExportAllSlots));
    }

    QProcess daemon_;
    QString address_;
    FakeLogind logind_;
};

TEST_F(IdleInhibitorTest, KeepAwakeTakesOneIdleLockAndAllowSleepGivesItBack) {
    StartLogind();
    LinuxShell shell(address_);
    EXPECT_TRUE(shell.KeepAwake());
    ASSERT_TRUE(Eventually([&] { return !logind_.locks.empty(); }));
    // Ticks of the same work keep the one lock.
    shell.KeepAwake();
    shell.KeepAwake();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    ASSERT_EQ(logind_.requests.size(), 1);
    EXPECT_TRUE(logind_.requests[0].startsWith("idle|Corvinet|"));
    EXPECT_TRUE(logind_.requests[0].endsWith("|block"));
    EXPECT_FALSE(logind_.Released(0));

    shell.AllowSleep();
    EXPECT_TRUE(Eventually([&] { return logind_.Released(0); }));

    // The next work takes a new lock.
    shell.KeepAwake();
    ASSERT_TRUE(Eventually([&] { return logind_.locks.size() == 2; }));
    EXPECT_FALSE(logind_.Released(1));
}

TEST_F(IdleInhibitorTest, LockArrivingAfterTheWorkEndedIsGivenBack) {
    StartLogind();
    IdleInhibitor inhibitor(address_);
    inhibitor.Hold();
    inhibitor.Release();  // before the answer arrives
    ASSERT_TRUE(Eventually([&] { return !logind_.locks.empty(); }));
    EXPECT_TRUE(Eventually([&] { return logind_.Released(0); }));
    EXPECT_FALSE(inhibitor.Held());
}

TEST_F(IdleInhibitorTest, NoLogindOrNoBusIsQuiet) {
    IdleInhibitor withoutLogind(address_);
    withoutLogind.Hold();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    EXPECT_FALSE(withoutLogind.Held());
    withoutLogind.Release();

    LinuxShell withoutBus("unix:path=/nonexistent/corvinet-test-bus");
    withoutBus.KeepAwake();
    withoutBus.AllowSleep();
}

}  // namespace

#include "IdleInhibitorTest.moc"
