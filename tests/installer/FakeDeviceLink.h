#pragma once

#include <QList>
#include <QStringList>

#include "DeviceLink.h"

// A device link from a script: State() answers `states` one per call (the last one
// repeats); Detect and Install answer what is set and record what they were given.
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
    std::optional<QString> detectAnswer;
    InstallResult installResult{.copied = true, .status = 0, .output = {}};

    int starts = 0;
    int stateCalls = 0;
    int detections = 0;
    QList<QStringList> installs;  // package, password
};
