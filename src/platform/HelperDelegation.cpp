#include "HelperDelegation.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <climits>

#include "OpenFileLimit.h"

namespace HelperDelegation {

namespace {

// A reset that has not answered by then is stuck; one netlink request takes milliseconds.
constexpr int kResetTimeoutMs = 10'000;

// pkexec's own exit codes when it ran nothing: the user dismissed the dialog or was not
// authorised (126), or there was no authority to ask (127).
constexpr int kPkexecRefused = 126;
constexpr int kPkexecFailed = 127;

QStringList Arguments(const HelperRequest::Request& request) {
    QStringList arguments;
    for (const std::string& a : HelperRequest::Arguments(request)) {
        arguments << QString::fromStdString(a);
    }
    return arguments;
}

}  // namespace

bool HasNetAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

Error Run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    GiveChildTheGivenLimit(process);
    // pkexec's text agent and any message of the helper's go to the user's terminal.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted(kResetTimeoutMs)) {
        return Error::System(process.error() == QProcess::FailedToStart ? EACCES : ETIMEDOUT);
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return Error::System(ETIMEDOUT);
    }
    const QString answer = QString::fromLatin1(process.readAllStandardOutput());
    if (answer.isEmpty() && process.exitStatus() == QProcess::NormalExit &&
        (process.exitCode() == kPkexecRefused || process.exitCode() == kPkexecFailed)) {
        return Error::System(EACCES);
    }
    return ParseAnswer(answer);
}

Error ParseAnswer(const QString& answer) {
    const QStringList words = answer.trimmed().split(' ');
    if (words.size() == 1 && words[0] == "ok") {
        return {};
    }
    bool ok = false;
    const uint code = words.size() == 2 ? words[1].toUInt(&ok) : 0;
    if (ok && code != 0 && code <= INT_MAX && words[1] == QString::number(code)) {
        if (words[0] == "system") {
            return Error::System(int(code));
        }
        if (words[0] == "documented") {
            return Error::Documented(code);
        }
    }
    return Error::System(EPROTO);
}

}  // namespace HelperDelegation

std::optional<Error> DelegatingIpHelper::Delegate(const HelperRequest::Route& request) const {
    if (helper_.isEmpty() || HelperDelegation::HasNetAdmin()) {
        return std::nullopt;
    }
    const QString pkexec = QStandardPaths::findExecutable("pkexec");
    if (pkexec.isEmpty()) {
        return std::nullopt;  // the system's own "Operation not permitted" follows
    }
    // No time limit: the user may take minutes over the password. The helper keeps its own.
    const Error e = HelperDelegation::Run(pkexec, QStringList{helper_} + HelperDelegation::Arguments(request), -1);
    return e.domain() == Error::Domain::System ? RouteChangeError(e.code()) : e;
}

Error DelegatingIpHelper::CreateRoute(const RouteRow& route) {
    if (auto e = Delegate({HelperRequest::Route::Action::Add, ChangedRoute(route), {}})) {
        return *e;
    }
    return LinuxIpHelper::CreateRoute(route);
}

Error DelegatingIpHelper::SetRoute(const RouteRow& old, const RouteRow& route) {
    if (auto e = Delegate({HelperRequest::Route::Action::Change, ChangedRoute(old), ChangedRoute(route)})) {
        return *e;
    }
    return LinuxIpHelper::SetRoute(old, route);
}

Error DelegatingIpHelper::DeleteRoute(const RouteRow& route) {
    if (auto e = Delegate({HelperRequest::Route::Action::Delete, ChangedRoute(route), {}})) {
        return *e;
    }
    return LinuxIpHelper::DeleteRoute(route);
}

Error DelegatingSocketTable::Destroy(const Row& row) {
    if (helper_.isEmpty() || HelperDelegation::HasNetAdmin()) {
        return LinuxSocketTable::Destroy(row);
    }
    // The helper finds the connection again by its ends and checks whose it is.
    return HelperDelegation::Run(helper_, HelperDelegation::Arguments(HelperRequest::Socket{EndsOf(row)}),
                                 HelperDelegation::kResetTimeoutMs);
}
