#include "OpenFileLimit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <string>
#include <vector>

#include "LinuxIpHelper.h"

namespace {

rlim_t Soft() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

// The soft limit a shell started by `start` reports.
QString ChildLimit(const std::function<bool(QProcess&)>& start, const QString& file) {
    QProcess process;
    process.setProgram("/bin/sh");
    process.setArguments({"-c", "ulimit -n >" + file + ".part && mv " + file + ".part " + file});
    if (!start(process)) {
        return "not started";
    }
    process.waitForFinished();
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(file) && waited.elapsed() < 10000) {
        QThread::msleep(10);
    }
    QFile out(file);
    out.open(QIODevice::ReadOnly);
    return QString::fromLatin1(out.readAll()).trimmed();
}

// The program raises its limit as far as a scan needs and no further, never lowers it,
// and every child, started, detached or run by the IP helper, gets back the limit the
// program was given.
TEST(OpenFileLimit, RaisesAsFarAsAskedAndChildrenGetTheGivenLimit) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 2000) {
        GTEST_SKIP() << "the hard limit is too low to tell the raise apart";
    }
    limit.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

    EXPECT_EQ(RaiseOpenFileLimit(1280), 1280u);
    EXPECT_EQ(Soft(), 1280u);
    EXPECT_EQ(RaiseOpenFileLimit(800), 1280u);  // never lowered
    EXPECT_EQ(RaiseOpenFileLimit(limit.rlim_max == RLIM_INFINITY ? 4096 : limit.rlim_max + 1),
              limit.rlim_max == RLIM_INFINITY ? 4096 : limit.rlim_max);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(ChildLimit(
                  [](QProcess& p) {
                      GiveChildTheGivenLimit(p);
                      p.start();
                      return p.waitForStarted();
                  },
                  dir.filePath("started")),
              "512");
    EXPECT_EQ(ChildLimit([](QProcess& p) { return p.startDetached(); }, dir.filePath("detached")), "512");
    // The DHCP client and nmcli, which the IP helper starts itself.
    EXPECT_EQ(ChildLimit(
                  [](QProcess& p) {
                      std::vector<std::string> args;
                      for (const QString& a : p.arguments()) {
                          args.push_back(a.toStdString());
                      }
                      return LinuxIpHelper::RunProgram(p.program().toStdString(), args, "", 30) == Error();
                  },
                  dir.filePath("dhcp")),
              "512");
}

}  // namespace
