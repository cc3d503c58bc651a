// corvinet-helper: changes one IPv4 route of the main table or resets one TCP
// connection, for a corvinet that runs without CAP_NET_ADMIN, then exits. The package
// grants this program that capability alone; it takes its whole request from its
// command line, checks every value before it sends anything to the kernel, and answers
// on standard output (the grammar is in HelperProtocol.h).
#include <QCoreApplication>
#include <QTextStream>
#include <variant>

#include "HelperProtocol.h"
#include "LinuxIpHelper.h"
#include "LinuxSocketTable.h"

namespace {

Error Carry(const HelperProtocol::RouteRequest& request) {
    LinuxIpHelper routes;
    switch (request.action) {
        case HelperProtocol::RouteRequest::Action::Add:
            return routes.CreateRoute(request.route);
        case HelperProtocol::RouteRequest::Action::Change:
            return routes.SetRoute(request.route, request.changed);
        case HelperProtocol::RouteRequest::Action::Delete:
            return routes.DeleteRoute(request.route);
    }
    return Error::System(EINVAL);
}

Error Carry(const HelperProtocol::SocketRequest& request) {
    return LinuxSocketTable().Destroy(request.row);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QString why;
    const std::optional<HelperProtocol::Request> request = HelperProtocol::Parse(app.arguments().mid(1), why);
    if (!request) {
        QTextStream(stderr) << "corvinet-helper: " << why
                            << "\nusage: corvinet-helper route add|delete DEST MASK GATEWAY INDEX METRIC\n"
                               "       corvinet-helper route change DEST MASK GATEWAY INDEX METRIC"
                               " NEW-DEST NEW-MASK NEW-GATEWAY NEW-INDEX NEW-METRIC\n"
                               "       corvinet-helper socket destroy ipv4|ipv6 LOCAL-ADDRESS LOCAL-PORT"
                               " REMOTE-ADDRESS REMOTE-PORT\n";
        return 2;
    }
    const Error error = std::visit([](const auto& r) { return Carry(r); }, *request);
    QTextStream(stdout) << HelperProtocol::Answer(error) << "\n";
    if (error) {
        QTextStream(stderr) << "corvinet-helper: " << error.Text() << "\n";
    }
    return error ? 1 : 0;
}
