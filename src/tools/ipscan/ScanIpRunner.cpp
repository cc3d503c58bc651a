#include "ScanIpRunner.h"

#include <algorithm>

#include "ArpSweep.h"
#include "DnsSweep.h"
#include "NetbiosProbe.h"
#include "Platform.h"
#include "Shell.h"
#include "TcpPortProbe.h"

static_assert(ScanIpRunner::kOpenFiles >= NetbiosProbe::kSlots + TcpPortProbe::kSlots + 256);
namespace {
// The thread counts the ARP and DNS probes grow to.
constexpr int kArpThreads = 10;
constexpr int kDnsThreads = 10;
constexpr int kDnsMoreThreads = 20;
}  // namespace

ScanIpRunner::ScanIpRunner(QObject* parent) : QObject(parent) {
    startTimer_.setSingleShot(true);
    startTimer_.setInterval(kStaggerMs);
    // The pause between two probes is a least: a coarse timer may end it 5% early.
    startTimer_.setTimerType(Qt::PreciseTimer);
    tickTimer_.setInterval(kTickMs);
    connect(&startTimer_, &QTimer::timeout, this, &ScanIpRunner::StartNext);
    connect(&tickTimer_, &QTimer::timeout, this, &ScanIpRunner::Tick);
    InstallProbe(std::make_unique<NetbiosProbe>());
    InstallProbe(std::make_unique<ArpSweep>());
    InstallProbe(std::make_unique<TcpPortProbe>());
    InstallProbe(std::make_unique<DnsSweep>());
}

ScanIpRunner::~ScanIpRunner() {
    for (auto& probe : probes_) {
        if (probe) {
            probe->disconnect(this);
            probe->End();
        }
    }
}

void ScanIpRunner::InstallProbe(std::unique_ptr<ScanProbe> probe) {
    const Kind kind = probe->ProbeKind();
    auto& slot = probes_[size_t(kind)];
    if (slot) {
        slot->disconnect(this);
        slot->End();
    }
    slot = std::move(probe);
    connect(slot.get(), &ScanProbe::Found, this, [this, kind](const ScanFinding& f) { OnFound(kind, f); });
    connect(slot.get(), &ScanProbe::OpenPort, this, [this, kind](uint32_t address, uint16_t port) {
        if (Active(kind)) {
            OnOpenPort(address, port);
        }
    });
    connect(slot.get(), &ScanProbe::Finished, this, [this, kind] { OnFinished(kind); });
}

void ScanIpRunner::SetPacing(int staggerMs, int tickMs) {
    startTimer_.setInterval(staggerMs);
    tickTimer_.setInterval(tickMs);
}

bool ScanIpRunner::StartScan(const IpRange& range, uint32_t own, const Options& options) {
    if (scanning_) {
        StopScan();
    }
    request_ = {};
    request_.range = range;
    request_.source = own;
    request_.threads = 1;
    request_.timeoutSeconds = options.timeoutSeconds;
    request_.portRange = options.portRange;
    pending_.clear();
    for (int k = 0; k < ScanProbe::kKinds; ++k) {
        active_[size_t(k)] = options.ticked[size_t(k)] && probes_[size_t(k)];
        if (active_[size_t(k)]) {
            pending_.push_back(Kind(k));
        }
    }
    if (pending_.empty()) {
        return false;
    }
    scanning_ = true;
    portScanOnly_ = false;
    started_ = 0;
    finished_ = 0;
    failed_ = {};
    lastSum_ = -1;
    StartNext();
    return true;
}

bool ScanIpRunner::StartPortScan(const std::vector<uint32_t>& addresses, const Options& options) {
    ScanProbe* tcp = Probe(Kind::Tcp);
    if (tcp == nullptr) {
        return false;
    }
    if (scanning_) {
        StopScan();
    }
    active_ = {};
    active_[size_t(Kind::Tcp)] = true;
    pending_.clear();
    request_ = {};
    request_.timeoutSeconds = options.timeoutSeconds;
    request_.portRange = options.portRange;
    scanning_ = true;
    portScanOnly_ = true;
    started_ = 1;
    finished_ = 0;
    lastSum_ = -1;
    tcp->End();
    for (uint32_t address : addresses) {
        tcp->Prioritise(address);
    }
    failed_ = {};
    if (!tcp->Begin(request_)) {
        failed_[size_t(Kind::Tcp)] = true;
        ++finished_;
    }
    tickTimer_.start();
    return true;
}

void ScanIpRunner::StartNext() {
    if (!scanning_) {
        return;
    }
    if (pending_.empty()) {
        tickTimer_.start();  // the pause after the last probe started is over
        return;
    }
    const Kind kind = pending_.front();
    pending_.pop_front();
    ++started_;
    // A probe that could not start will never report its end; it counts as finished, so
    // the scan still ends by itself.
    if (!Probe(kind)->Begin(request_)) {
        failed_[size_t(kind)] = true;
        ++finished_;
    }
    // Each probe is followed by a pause, so the next one does not compete with its first
    // packets; DNS, the last in the order, goes straight to the ticks.
    if (kind == Kind::Dns) {
        tickTimer_.start();
    } else {
        startTimer_.start();
    }
}

void ScanIpRunner::Tick() {
    if (!scanning_) {
        return;
    }
    const bool netbiosBusy = ActiveReceiverRunning(Kind::Netbios);
    ScanProbe* arp = ActiveProbe(Kind::Arp);
    ScanProbe* dns = ActiveProbe(Kind::Dns);
    if (arp && arp->ThreadCount() == 1 && !netbiosBusy) {
        arp->AddThreads(kArpThreads - 1);
    }
    const bool arpBusy = ActiveRunning(Kind::Arp);
    if (dns && dns->ThreadCount() == 1 && !netbiosBusy && !arpBusy) {
        dns->AddThreads(kDnsThreads - 1);
    }
    if (dns && dns->ThreadCount() == kDnsThreads && !netbiosBusy && !arpBusy && !ActiveReceiverRunning(Kind::Tcp)) {
        dns->AddThreads(kDnsMoreThreads - kDnsThreads);
    }
    UpdateProgress();
    if (scanning_) {
        // Refused (no inhibitor service, no right to it), the machine may sleep; the
        // scan goes on all the same.
        static_cast<void>(Platform::Desktop().KeepAwake());
    }
}

void ScanIpRunner::OnFound(Kind from, const ScanFinding& finding) {
    if (!scanning_ || !Active(from)) {
        return;
    }
    const uint32_t a = finding.address;
    switch (from) {
        case Kind::Netbios:
            if (ActiveRunning(Kind::Arp)) {
                Probe(Kind::Arp)->Prioritise(a);
            }
            if (ActiveReceiverRunning(Kind::Tcp)) {
                Probe(Kind::Tcp)->Prioritise(a);
            }
            // The name is known already; an answer that did not decode gave none, and
            // the host still gets its reverse look-up.
            if (!finding.name.isEmpty() && ActiveRunning(Kind::Dns)) {
                Probe(Kind::Dns)->MarkSeen(a);
            }
            break;
        case Kind::Arp:
            if (ScanProbe* tcp = ActiveProbe(Kind::Tcp)) {
                tcp->Prioritise(a);
            }
            if (ActiveRunning(Kind::Dns)) {
                Probe(Kind::Dns)->Prioritise(a);
            }
            break;
        default:
            break;
    }
    emit Found(finding);
    UpdateProgress();
}

void ScanIpRunner::OnOpenPort(uint32_t address, uint16_t port) {
    if (!scanning_) {
        return;
    }
    emit OpenPort(address, port);
    if (ActiveRunning(Kind::Arp)) {
        Probe(Kind::Arp)->Prioritise(address);
    }
    UpdateProgress();
}

void ScanIpRunner::OnFinished(Kind kind) {
    // Only a probe of this scan counts: one left over from another would end it early.
    if (!scanning_ || !Active(kind)) {
        return;
    }
    ++finished_;
    emit ProbeFinished(kind);
}

void ScanIpRunner::UpdateProgress() {
    if (!scanning_) {
        return;
    }
    int sum = 0;
    int probes = 0;
    for (int k = 0; k < ScanProbe::kKinds; ++k) {
        if (ScanProbe* probe = ActiveProbe(Kind(k))) {
            sum += failed_[size_t(k)] ? 100 : probe->Progress();
            ++probes;
        }
    }
    if (probes > 0 && sum != lastSum_) {
        lastSum_ = sum;
        emit ProgressChanged(std::max(sum / probes, 1));
    }
    if (pending_.empty() && !startTimer_.isActive() && sum >= 100 * started_ && finished_ == started_) {
        StopScan();
    }
}

void ScanIpRunner::StopScan() {
    const bool was = scanning_;
    startTimer_.stop();
    tickTimer_.stop();
    pending_.clear();
    scanning_ = false;
    portScanOnly_ = false;
    for (auto& probe : probes_) {
        if (probe) {
            probe->End();
        }
    }
    if (was) {
        emit Stopped();
    }
}

ScanProbe* ScanIpRunner::ActiveProbe(Kind kind) const {
    return active_[size_t(kind)] ? Probe(kind) : nullptr;
}

bool ScanIpRunner::ActiveRunning(Kind kind) const {
    ScanProbe* probe = ActiveProbe(kind);
    return probe && probe->Running();
}

bool ScanIpRunner::ActiveReceiverRunning(Kind kind) const {
    ScanProbe* probe = ActiveProbe(kind);
    return probe && probe->ReceiverRunning();
}
