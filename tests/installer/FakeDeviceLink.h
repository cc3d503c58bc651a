#pragma once

#include <QList>
#include <QStringList>

#include "DeviceLink.h"

// A device link from a script: State() answers `states` one per call (the last one
// repeats); the other calls answer what is set and record what they were given.
class FakeDeviceLink : public DeviceLink {
  public:
    bool ClientPresent() override { return clientPresent; }
    bool Start() override {
        ++starts;
        return true;
    }
    Connection State() override {
        ++stateCalls;
        return states.size() > 1 ? states.takeFirst() : states.value(0, Connection::Waiting);
    }
    std::optional<HostKeys> ScanHostKeys() override {
        ++scans;
        return scannedKeys;
    }
    Connection TrustHostKeys(const HostKeys& keys) override {
        trusted.append(keys.lines);
        return trustAnswer;
    }
    std::optional<QString> Detect() override {
        ++detections;
        return detectAnswer;
    }
    InstallResult Install(const QString& package, const QString& password) override {
        installs.append({package, password});
        return installResult;
    }

    bool clientPresent = true;
    QList<Connection> states = {Connection::Connected};
    std::optional<HostKeys> scannedKeys =
        HostKeys{.lines = "handheld.lab ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE9Y\n",
                 .fingerprints = "256 SHA256:QjB6zOjkj/EX38B3 handheld.lab (ED25519)"};
    Connection trustAnswer = Connection::Connected;
    std::optional<QString> detectAnswer;
    InstallResult installResult{.copied = true, .authorised = true, .status = 0, .output = {}};

    int starts = 0;
    int stateCalls = 0;
    int scans = 0;
    QList<QByteArray> trusted;  // the lines of each TrustHostKeys call
    int detections = 0;
    QList<QStringList> installs;  // package, password
};
