#pragma once

#include <QList>
#include <QStringList>

#include "DeviceLink.h"
#include "StallWatch.h"

// A device link from a script: State() answers `states` one per call (the last one
// repeats); the other calls answer what is set and record what they were given. The call
// named in `holdIn` waits on `held` first, as a slow device holds the real one; Cancel
// lets it go, as killing the program it waits for does.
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
        Enter("ScanHostKeys");
        ++scans;
        return scannedKeys;
    }
    Connection TrustHostKeys(const HostKeys& keys) override {
        Enter("TrustHostKeys");
        trusted.append(keys.lines);
        return trustAnswer;
    }
    std::optional<QString> Detect() override {
        Enter("Detect");
        ++detections;
        return detectAnswer;
    }
    InstallResult Install(const QString& package, const QString& password) override {
        Enter("Install");
        installs.append({package, password});
        return installResult;
    }
    void Cancel() override {
        ++cancels;
        if (held != nullptr) {
            held->Release();
        }
    }

    bool clientPresent = true;
    QList<Connection> states = {Connection::Connected};
    std::optional<HostKeys> scannedKeys =
        HostKeys{.lines = "handheld.lab ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE9Y\n",
                 .fingerprints = "256 SHA256:QjB6zOjkj/EX38B3 handheld.lab (ED25519)"};
    Connection trustAnswer = Connection::Connected;
    std::optional<QString> detectAnswer;
    InstallResult installResult{.copied = true, .authorised = true, .status = 0, .output = {}};
    QString holdIn;            // "Detect", "ScanHostKeys", "TrustHostKeys" or "Install"
    HeldCall* held = nullptr;  // set with holdIn

    int starts = 0;
    int stateCalls = 0;
    int scans = 0;
    QList<QByteArray> trusted;  // the lines of each TrustHostKeys call
    int detections = 0;
    QList<QStringList> installs;  // package, password
    int cancels = 0;              // on the window's thread

  private:
    void Enter(const QString& call) {
        if (held != nullptr && call == holdIn) {
            held->Hold();
        }
    }
};
