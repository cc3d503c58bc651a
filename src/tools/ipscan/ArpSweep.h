#pragma once

#include "AddressSweep.h"

// The ARP probe: asks each address for its MAC (Platform::Arp(), from the device's own
// address) and reports the addresses that answer with one.
class ArpSweep : public AddressSweep {
    Q_OBJECT

  public:
    // A slow link may lose the first request; the second follows after this pause.
    static constexpr int kRetryMs = 200;

    explicit ArpSweep(QObject* parent = nullptr) : AddressSweep(false, parent) {}
    Kind ProbeKind() const override { return Kind::Arp; }

  protected:
    ProbeFunction MakeProbe(const Request& request) const override;
};
