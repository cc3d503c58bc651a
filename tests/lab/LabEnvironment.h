#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>

#include "LinuxIpHelper.h"

// The lab this test runs in (tests/lab/lab.sh): its folder and the DHCP client set-up
// that the Linux IP helper must use in it.
class LabEnvironment {
  public:
    // Reads the lab from the environment; outside a lab `skipReason` says why. The
    // environment alone proves nothing: unless this namespace holds the device's lab
    // adapters and nothing else, the test fails before it sends anything.
    static bool Find(LabEnvironment& lab, QString& skipReason) {
        if (qEnvironmentVariableIsSet("CORVINET_LAB_SKIP")) {
            skipReason = qEnvironmentVariable("CORVINET_LAB_SKIP");
            return false;
        }
        lab.name = qEnvironmentVariable("CORVINET_LAB");
        lab.dir = qEnvironmentVariable("CORVINET_LAB_DIR");
        lab.hook = qEnvironmentVariable("CORVINET_LAB_HOOK");
        if (lab.name.isEmpty() || lab.dir.isEmpty()) {
            skipReason = "not started through tests/lab/lab.sh run";
            return false;
        }
        QStringList adapters;
        for (const QJsonValue& link : Ip({"link", "show"})) {
            adapters.append(link["ifname"].toString());
        }
        adapters.sort();
        if (adapters != QStringList({"lab0", "lab1", "lo"})) {
            // A fatal failure: GoogleTest then skips the test body even when SetUp goes on.
            [&] {
                FAIL() << "not inside the lab's device namespace; adapters: " << adapters.join(' ').toStdString();
            }();
            skipReason = "not inside the lab";
            return false;
        }
        return true;
    }

    QString File(const char* name) const { return dir + "/" + name; }

    // The system's defaults, pointed at the lab's DHCP client files; NetworkManager,
    // networkd and resolved state come from (normally empty) lab folders.
    LinuxIpHelper::Config IpHelperConfig() const {
        LinuxIpHelper::Config c;
        c.dhcpProgram = "/sbin/dhclient";
        const std::vector<std::string> common = {"-4",
                                                 "-cf",
                                                 File("dhclient.conf").toStdString(),
                                                 "-pf",
                                                 File("dhclient.pid").toStdString(),
                                                 "-lf",
                                                 File("dhclient.leases").toStdString(),
                                                 "-sf",
                                                 hook.toStdString()};
        c.releaseArgs = common;
        c.releaseArgs.insert(c.releaseArgs.begin() + 1, "-r");
        c.releaseArgs.push_back("{if}");
        c.renewArgs = common;
        c.renewArgs.insert(c.renewArgs.begin() + 1, "-1");
        c.renewArgs.push_back("{if}");
        c.leaseFiles = {File("dhclient.leases").toStdString()};
        c.dhcpLog = File("dhclient.log").toStdString();
        c.dhcpTimeoutSeconds = 40;
        c.networkManagerDevices = File("nm").toStdString();
        c.networkdState = File("networkd").toStdString();
        c.resolvedLinks = File("resolved").toStdString();
        return c;
    }

    // `ip -j ARGS...` as parsed JSON (an array), run without a shell.
    static QJsonArray Ip(const QStringList& args) {
        QProcess ip;
        ip.start("ip", QStringList{"-j"} + args);
        if (!ip.waitForFinished(10000) || ip.exitCode() != 0) {
            ADD_FAILURE() << "ip " << args.join(' ').toStdString() << " failed";
            return {};
        }
        return QJsonDocument::fromJson(ip.readAllStandardOutput()).array();
    }

    QString name;
    QString dir;
    QString hook;
};
