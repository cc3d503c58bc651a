/*
 * Runs the IP Config page's background work on two WorkerThreads and hands the results back
 * through run.Post, so OnChanges and OnDhcpStep emit the signals on this object's thread. The
 * watcher loops on poll until asked to stop. The DHCP worker runs one request and posts a step
 * after the release and after the last step. dhcpBusy_ is the only state shared across requests:
 * StartDhcp sets it and the final step clears it.
 */
#include "IpConfigRunner.h"

#include <poll.h>

#include "IpConfigEngine.h"
#include "IpHelper.h"
#include "Platform.h"

IpConfigRunner::IpConfigRunner(QObject* parent) : QObject(parent) {}

IpConfigRunner::~IpConfigRunner() {
    // The watcher gets kStopGraceMs to end, while the DHCP thread gets only kDhcpStopGraceMs
    // before it is abandoned.
    StopWatcher();
    dhcp_.Stop(kDhcpStopGraceMs);
}

bool IpConfigRunner::StartWatcher() {
    std::unique_ptr<AddressChangeNotice> opened;
    // A truthy Error means the system gives no notices. The page then runs without the watcher.
    if (Platform::Ip().NotifyAddressChange(opened)) {
        return false;
    }
    // Shared with the thread: an abandoned thread still holds what it polls.
    std::shared_ptr<AddressChangeNotice> notice = std::move(opened);
    return worker_.Start(
        [notice](WorkerRun& run) {
            // Slot 0 is the address notice and slot 1 the worker's wake event. A timeout of -1
            // blocks until one of them is ready.
            pollfd fds[2] = {{notice->Fd(), POLLIN, 0}, {run.Event()->Fd(), POLLIN, 0}};
            while (!run.StopRequested()) {
                if (poll(fds, 2, -1) < 0) {
                    continue;  // EINTR: nothing else can fail with these two descriptors
                }
                // Stop is checked again after waking, so a stop that set the wake event ends the
                // loop before anything is read. POLLNVAL on the notice means its descriptor is no
                // longer open.
                if (run.StopRequested() || (fds[0].revents & POLLNVAL) != 0) {
                    return;
                }
                if (fds[1].revents != 0) {
                    // A wake without a stop is cleared here. Otherwise the event would stay ready
                    // and poll would return at once on every pass.
                    run.Event()->Reset();
                    continue;
                }
                const AddressChanges changes = notice->Read();
                // Only non-empty batches are posted. The copy travels in a unique_ptr, whose
                // ownership passes to OnChanges.
                if (changes.Any()) {
                    run.Post(&IpConfigRunner::OnChanges, std::make_unique<AddressChanges>(changes));
                }
            }
        },
        this, true);
}

void IpConfigRunner::StopWatcher() {
    worker_.Stop(kStopGraceMs);
}

void IpConfigRunner::OnChanges(std::unique_ptr<AddressChanges> changes) {
    emit Changed(*changes);
}

bool IpConfigRunner::StartDhcp(const AdapterInfo& adapter, bool renew, bool disconnect) {
    // Only one request runs at a time. Taking Start's result means a thread that could not be made
    // leaves the runner idle.
    if (dhcpBusy_) {
        return false;
    }
    // Failures are not reported: the page shows what the adapter says afterwards. A lease
    // that only a disconnect reaches is told, as the page asks before it disconnects.
    dhcpBusy_ = dhcp_.Start(
        [adapter, renew, disconnect](WorkerRun& run) {
            auto post = [&run](bool done, bool onlyByDisconnecting) {
                run.Post(&IpConfigRunner::OnDhcpStep, std::make_unique<DhcpStep>(DhcpStep{done, onlyByDisconnecting}));
            };
            // The disconnect path posts both steps back to back whatever Disconnect returned, and
            // never with onlyByDisconnecting.
            if (disconnect) {
                IpConfigEngine::Disconnect(adapter, renew);
                post(false, false);
                post(true, false);
                return;
            }
            const Error released = IpConfigEngine::Release(adapter);
            post(false, false);
            // Without `renew` the release is the last step, so its error decides the flag. For
            // example, a release that fails with kErrorWholeAdapter gives DhcpDone(true). With
            // `renew`, only the renew's error counts.
            const Error last = renew ? IpConfigEngine::RenewLease(adapter) : released;
            post(true, last.Is(IpHelper::kErrorWholeAdapter));
        },
        this, false, WorkerThread::Priority::Normal);
    return dhcpBusy_;
}

void IpConfigRunner::OnDhcpStep(std::unique_ptr<DhcpStep> step) {
    if (!step->done) {
        emit Released();
        return;
    }
    // The flag is cleared before the signal, so a slot reacting to DhcpDone can start the next
    // request at once.
    dhcpBusy_ = false;
    emit DhcpDone(step->onlyByDisconnecting);
}
