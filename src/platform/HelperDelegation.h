#pragma once

#include <QString>
#include <QStringList>

#include "LinuxIpHelper.h"
#include "LinuxSocketTable.h"

// Route changes and socket resets need CAP_NET_ADMIN, and nothing else the program does
// needs a right beyond an ordinary user's. A process that has the right does the work
// itself; one that lacks it hands the one operation to corvinet-helper, a small program
// that the package grants that capability alone (setcap). A helper without it fails with
// the system's own text, exactly as the work done here would.
namespace HelperDelegation {

// True when this process may change routes and destroy sockets.
bool HasNetAdmin();
// Runs the helper with `arguments` (no shell) and reads its answer.
Error Run(const QString& helper, const QStringList& arguments);

}  // namespace HelperDelegation

class DelegatingIpHelper : public LinuxIpHelper {
  public:
    // `helper`: corvinet-helper's path; empty: the work is always done here.
    DelegatingIpHelper(Config config, QString helper) : LinuxIpHelper(std::move(config)), helper_(std::move(helper)) {}

    Error CreateRoute(const RouteRow& route) override;
    Error SetRoute(const RouteRow& old, const RouteRow& route) override;
    Error DeleteRoute(const RouteRow& route) override;

  private:
    bool Delegate() const;

    QString helper_;
};

class DelegatingSocketTable : public LinuxSocketTable {
  public:
    explicit DelegatingSocketTable(QString helper) : helper_(std::move(helper)) {}

    Error Destroy(const Row& row) override;

  private:
    QString helper_;
};
