#pragma once

#include "AddressSweep.h"

// The reverse DNS probe: asks the system's resolver (Platform::Names()) for the name of
// each address and reports the addresses that have one.
class DnsSweep : public AddressSweep {
    Q_OBJECT

  public:
    explicit DnsSweep(QObject* parent = nullptr) : AddressSweep(true, parent) {}
    Kind ProbeKind() const override { return Kind::Dns; }

  protected:
    ProbeFunction MakeProbe(const Request& request) const override;
};
