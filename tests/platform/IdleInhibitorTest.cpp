#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <functional>

#include "IdleInhibitor.h"
#include "LinuxShell.h"

namespace {

// logind's Inhibit on a private bus: each lock is a pipe whose read end the test
// keeps; the lock is given back when every write end is closed. With `refuse` it
// answers as logind does a caller without the right to inhibit.
class FakeLogind : public QObject, protected QDBusContext {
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
    bool refuse = false;

    // True once the write end of lock `i` is closed everywhere.
    bool Released(size_t i) const {
        pollfd p{locks.at(i), POLLIN, 0};
        char byte;
        return poll(&p, 1, 0) == 1 && read(locks.at(i), &byte, 1) == 0;
    }

  public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        requests.append(QStringList{what, who, why, mode}.join('|'));
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, "Permission denied");
            return {};
        }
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

// Runs the event loop until `condition` holds; D-Bus answers come through it. The bound
// is generous: a loaded machine may take seconds, a wrong answer never comes.
bool Eventually(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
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

TEST_F(IdleInhibitorTest, TicksOfOneWorkHoldOneIdleLockAndTheEndGivesItBack) {
    StartLogind();
    IdleInhibitor inhibitor(address_);
    EXPECT_TRUE(inhibitor.Hold());
    EXPECT_TRUE(inhibitor.Asking());
    ASSERT_TRUE(Eventually([&] { return inhibitor.Held(); }));
    ASSERT_EQ(logind_.requests.size(), 1);
    EXPECT_TRUE(logind_.requests[0].startsWith("idle|Corvinet|"));
    EXPECT_TRUE(logind_.requests[0].endsWith("|block"));

    // Ticks of the same work keep the one lock: they ask nothing.
    EXPECT_TRUE(inhibitor.Hold());
    EXPECT_TRUE(inhibitor.Hold());
    EXPECT_FALSE(inhibitor.Asking());
    EXPECT_FALSE(logind_.Released(0));

    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_TRUE(Eventually([&] { return logind_.Released(0); }));

    // The next work takes a new lock. Its request is the second of all: a tick above
    // that had asked again would have reached logind before it, on the same connection.
    EXPECT_TRUE(inhibitor.Hold());
    ASSERT_TRUE(Eventually([&] { return inhibitor.Held(); }));
    EXPECT_EQ(logind_.requests.size(), 2);
    ASSERT_EQ(logind_.locks.size(), 2u);
    EXPECT_FALSE(logind_.Released(1));
}

TEST_F(IdleInhibitorTest, KeepAwakeTakesTheLockAndAllowSleepGivesItBack) {
    StartLogind();
    LinuxShell shell(address_);
    EXPECT_TRUE(shell.KeepAwake());
    ASSERT_TRUE(Eventually([&] { return !logind_.locks.empty(); }));
    shell.AllowSleep();
    EXPECT_TRUE(Eventually([&] { return logind_.Released(0); }));
}

TEST_F(IdleInhibitorTest, LockArrivingAfterTheWorkEndedIsGivenBack) {
    StartLogind();
    IdleInhibitor inhibitor(address_);
    inhibitor.Hold();
    inhibitor.Release();  // before the answer arrives
    ASSERT_TRUE(Eventually([&] { return !logind_.locks.empty(); }));
    EXPECT_TRUE(Eventually([&] { return logind_.Released(0); }));
    EXPECT_FALSE(inhibitor.Held());
    EXPECT_FALSE(inhibitor.Asking());
}

// Where the lock cannot be had, KeepAwake says so once the answer is in, and the ticks
// after it ask the bus no more; the next work asks again.
struct RefusalCase {
    const char* name;
    bool logindOnTheBus;  // else the bus itself answers that nobody has the name
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class KeepAwakeRefusedTest : public IdleInhibitorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(KeepAwakeRefusedTest, FalseOnceRefusedAndTheNextWorkAsksAgain) {
    if (GetParam().logindOnTheBus) {
        logind_.refuse = true;
        StartLogind();
    }
    LinuxShell shell(address_);
    EXPECT_TRUE(shell.KeepAwake());  // handed over; the answer is on its way
    // Ticks until the answer is in: true while it is on its way, false from then on.
    ASSERT_TRUE(Eventually([&] { return !shell.KeepAwake(); }));
    EXPECT_FALSE(shell.KeepAwake());
    EXPECT_FALSE(shell.KeepAwake());

    // The work ends; the next one finds logind willing. Its request is the only one
    // since the refusal: ticks that had asked again would have come before it.
    const qsizetype askedBefore = logind_.requests.size();
    EXPECT_EQ(askedBefore, GetParam().logindOnTheBus ? 1 : 0);
    shell.AllowSleep();
    logind_.refuse = false;
    if (!GetParam().logindOnTheBus) {
        StartLogind();
    }
    EXPECT_TRUE(shell.KeepAwake());
    ASSERT_TRUE(Eventually([&] { return !logind_.locks.empty(); }));
    EXPECT_EQ(logind_.requests.size(), askedBefore + 1);
    shell.AllowSleep();
    EXPECT_TRUE(Eventually([&] { return logind_.Released(0); }));
}

INSTANTIATE_TEST_SUITE_P(Refusals, KeepAwakeRefusedTest,
                         ::testing::Values(RefusalCase{"NoLogindOnTheBus", false},
                                           RefusalCase{"LogindRefusesTheLock", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdleInhibitorTest, NoBusIsFalseAtOnce) {
    LinuxShell withoutBus("unix:path=/nonexistent/corvinet-test-bus");
    EXPECT_FALSE(withoutBus.KeepAwake());
    EXPECT_FALSE(withoutBus.KeepAwake());
    withoutBus.AllowSleep();
    EXPECT_FALSE(withoutBus.KeepAwake());
}

}  // namespace

#include "IdleInhibitorTest.moc"
