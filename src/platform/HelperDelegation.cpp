#include "HelperDelegation.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QProcess>
#include <cerrno>

#include "HelperProtocol.h"

namespace HelperDelegation {

namespace {

// A helper that has not answered by then is stuck; one netlink request takes
// milliseconds.
constexpr int kHelperTimeoutMs = 10'000;

}  // namespace

bool HasNetAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

Error Run(const QString& helper, const QStringList& arguments) {
    QProcess process;
    process.setProgram(helper);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kHelperTimeoutMs)) {
        return Error::System(process.error() == QProcess::FailedToStart ? EACCES : ETIMEDOUT);
    }
    if (!process.waitForFinished(kHelperTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return Error::System(ETIMEDOUT);
    }
    return HelperProtocol::ParseAnswer(QString::fromLatin1(process.readAllStandardOutput()));
}

}  // namespace HelperDelegation

bool DelegatingIpHelper::Delegate() const {
    return !helper_.isEmpty() && !HelperDelegation::HasNetAdmin();
}

Error DelegatingIpHelper::CreateRoute(const RouteRow& route) {
    if (!Delegate()) {
        return LinuxIpHelper::CreateRoute(route);
    }
    return HelperDelegation::Run(helper_, HelperProtocol::Arguments(HelperProtocol::RouteRequest{
                                              HelperProtocol::RouteRequest::Action::Add, route, {}}));
}

Error DelegatingIpHelper::SetRoute(const RouteRow& old, const RouteRow& route) {
    if (!Delegate()) {
        return LinuxIpHelper::SetRoute(old, route);
    }
    return HelperDelegation::Run(helper_, HelperProtocol::Arguments(HelperProtocol::RouteRequest{
                                              HelperProtocol::RouteRequest::Action::Change, old, route}));
}

Error DelegatingIpHelper::DeleteRoute(const RouteRow& route) {
    if (!Delegate()) {
        return LinuxIpHelper::DeleteRoute(route);
    }
    return HelperDelegation::Run(helper_, HelperProtocol::Arguments(HelperProtocol::RouteRequest{
                                              HelperProtocol::RouteRequest::Action::Delete, route, {}}));
}

Error DelegatingSocketTable::Destroy(const Row& row) {
    if (helper_.isEmpty() || HelperDelegation::HasNetAdmin()) {
        return LinuxSocketTable::Destroy(row);
    }
    return HelperDelegation::Run(helper_, HelperProtocol::Arguments(HelperProtocol::SocketRequest{row}));
}
