// corvinet-helper: changes one IPv4 route of the main table or resets one TCP connection
// for a corvinet that lacks CAP_NET_ADMIN, then exits. Who may ask what:
// - a route change only from root: the program runs the helper through pkexec, so the
//   desktop's authority asks for an administrator's password first;
// - a reset only of the caller's own connection (root: any), never of a listener. The
//   package gives this program CAP_NET_ADMIN as a permitted capability only; it is raised
//   for the one reset and dropped again before the answer.
// The helper trusts nothing it did not check: its environment is cleared before anything
// else runs, the whole request comes from its command line and is checked before anything
// goes to the kernel, and a hard time limit ends it. It links no Qt, GLib or libnl. The
// answer goes to standard output (the grammar is in HelperRequest.h).
#include <sys/capability.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "HelperRequest.h"

namespace {

// The most any request may take; one netlink request takes milliseconds.
constexpr unsigned kTimeLimitSeconds = 10;

constexpr const char* kUsage =
    "usage: corvinet-helper route add|delete DEST MASK GATEWAY INDEX METRIC\n"
    "       corvinet-helper route change DEST MASK GATEWAY INDEX METRIC"
    " NEW-DEST NEW-MASK NEW-GATEWAY NEW-INDEX NEW-METRIC\n"
    "       corvinet-helper socket destroy ipv4|ipv6 LOCAL-ADDRESS LOCAL-PORT REMOTE-ADDRESS REMOTE-PORT\n";

// Why a request was refused, for the standard error beside the answer.
const char* refusal = nullptr;

// Sets CAP_NET_ADMIN in the effective set (`on`), or clears every capability (off).
int SetNetAdmin(bool on) {
    cap_t caps = on ? cap_get_proc() : cap_init();
    if (caps == nullptr) {
        return errno;
    }
    const cap_value_t netAdmin = CAP_NET_ADMIN;
    int e = 0;
    if ((on && cap_set_flag(caps, CAP_EFFECTIVE, 1, &netAdmin, CAP_SET) != 0) || cap_set_proc(caps) != 0) {
        e = errno;
    }
    cap_free(caps);
    return e;
}

int Carry(const HelperRequest::Route& request) {
    // A route steers every user's traffic: only an administrator may change one.
    if (getuid() != 0) {
        refusal = "route changes need root (run through pkexec)";
        return EPERM;
    }
    switch (request.action) {
        case HelperRequest::Route::Action::Add:
            return RouteChanges::Add(request.route);
        case HelperRequest::Route::Action::Change:
            return RouteChanges::Change(request.route, request.changed);
        case HelperRequest::Route::Action::Delete:
            return RouteChanges::Delete(request.route);
    }
    return EINVAL;
}

int Carry(const HelperRequest::Socket& request) {
    SocketReset::Socket socket;
    if (int e = SocketReset::Find(request.ends, socket)) {
        return e;
    }
    const uid_t caller = getuid();
    if (!SocketReset::IsConnection(socket.state) || (caller != 0 && socket.uid != caller)) {
        refusal = "not your connection";
        return EACCES;
    }
    if (SetNetAdmin(true) != 0) {
        refusal = "Disconnect needs root";
        return EPERM;
    }
    const int e = SocketReset::Destroy(request.ends, socket.interfaceIndex, socket.cookie);
    SetNetAdmin(false);
    return e;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Nothing the caller set may change what happens below or make it wait.
    clearenv();
    alarm(kTimeLimitSeconds);

    std::string why;
    const std::optional<HelperRequest::Request> request =
        HelperRequest::Parse(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), why);
    if (!request) {
        std::fprintf(stderr, "corvinet-helper: %s\n%s", why.c_str(), kUsage);
        return 2;
    }
    const int e = std::visit([](const auto& r) { return Carry(r); }, *request);
    std::printf("%s\n", HelperRequest::Answer(e).c_str());
    if (e != 0) {
        std::fprintf(stderr, "corvinet-helper: %s\n", refusal != nullptr ? refusal : std::strerror(e));
    }
    return e != 0 ? 1 : 0;
}
