#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "HelperRequest.h"
#include "LinuxIpHelper.h"
#include "LinuxSocketTable.h"

// Route changes and socket resets need CAP_NET_ADMIN, and nothing else the program does
// needs a right beyond an ordinary user's. A process that has the right does the work
// itself; one that lacks it hands the one operation to corvinet-helper:
// - a route change through pkexec, under the polkit action net.corvinet.Corvinet.route:
//   the desktop's agent, or pkexec's own on a terminal, asks for an administrator's
//   password, which may take the user minutes (call it from a worker thread);
// - a reset straight, as the helper resets only the caller's own connections: EACCES
//   when the connection is another user's or none, EPERM when the helper was not given
//   its capability.
namespace HelperDelegation {

// True when this process may change routes and destroy sockets.
bool HasNetAdmin();
// Runs `program` with `arguments` (no shell) and reads the helper's answer. `timeoutMs`
// (-1: none) ends a helper that hangs. pkexec's refusal (exit 126 or 127 without an
// answer: dismissed, not authorised) is EACCES.
Error Run(const QString& program, const QStringList& arguments, int timeoutMs);
// The error an answer reports; an answer that is none is EPROTO.
Error ParseAnswer(const QString& answer);

}  // namespace HelperDelegation

class DelegatingIpHelper : public LinuxIpHelper {
  public:
    // `helper`: corvinet-helper's path; empty: the work is always done here.
    DelegatingIpHelper(Config config, QString helper) : LinuxIpHelper(std::move(config)), helper_(std::move(helper)) {}

    Error CreateRoute(const RouteRow& route) override;
    Error SetRoute(const RouteRow& old, const RouteRow& route) override;
    Error DeleteRoute(const RouteRow& route) override;

  private:
    // Carries out `request` through pkexec and the helper, or nullopt when this process
    // does the work itself (it has the right, or there is no helper or no pkexec).
    std::optional<Error> Delegate(const HelperRequest::Route& request) const;

    QString helper_;
};

class DelegatingSocketTable : public LinuxSocketTable {
  public:
    explicit DelegatingSocketTable(QString helper) : helper_(std::move(helper)) {}

    Error Destroy(const Row& row) override;

  private:
    QString helper_;
};
