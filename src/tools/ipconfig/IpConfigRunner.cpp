#include "IpConfigRunner.h"

#include <poll.h>

#include "IpHelper.h"
#include "Platform.h"

IpConfigRunner::IpConfigRunner(QObject* parent) : QObject(parent) {}

IpConfigRunner::~IpConfigRunner() {
    StopWatcher();
}

bool IpConfigRunner::StartWatcher() {
    std::unique_ptr<AddressChangeNotice> opened;
    if (Platform::Ip().NotifyAddressChange(opened)) {
        return false;
    }
    // Shared with the thread: an abandoned thread still holds what it polls.
    std::shared_ptr<AddressChangeNotice> notice = std::move(opened);
    return worker_.Start(
        [notice](WorkerRun& run) {
            pollfd fds[2] = {{notice->Fd(), POLLIN, 0}, {run.Event()->Fd(), POLLIN, 0}};
            while (!run.StopRequested()) {
                if (poll(fds, 2, -1) < 0) {
                    continue;  // EINTR: nothing else can fail with these two descriptors
                }
                if (run.StopRequested() || (fds[0].revents & POLLNVAL) != 0) {
                    return;
                }
                if (fds[1].revents != 0) {
                    run.Event()->Reset();
                    continue;
                }
                const AddressChanges changes = notice->Read();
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
