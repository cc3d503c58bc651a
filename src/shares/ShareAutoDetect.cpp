#include "ShareAutoDetect.h"

ShareAutoDetect::ShareAutoDetect(ShareList& list, QObject* parent) : QObject(parent), list_(list) {
    connect(&runner_, &ShareRunner::Done, this, &ShareAutoDetect::OnDone);
    connect(&resume_, &ResumeNotice::Resumed, this, [this] { list_.Watcher().RetestAll(); });
}

void ShareAutoDetect::Tick(bool on) {
    list_.SetAutoDetect(on);
    std::vector<ShareList::AutoCall> calls;
    if (!on) {
        list_.AutoDetectStep(calls);  // stops the watcher
        return;
    }
    if (runner_.Busy()) {
        return;
    }
    const bool changed = list_.AutoDetectStep(calls);
    if (!calls.empty()) {
        std::vector<ShareRunner::Call> work;
        for (const ShareList::AutoCall& c : calls) {
            ShareRunner::Call call;
            // A share whose server went away is set aside, not ended: the redirector keeps
            // its login for the reconnect, which nobody is there to type a password for.
            call.op = c.op == ShareList::AutoCall::Op::Connect ? ShareRunner::Call::Op::Connect
                                                               : ShareRunner::Call::Op::SetAside;
            call.local = c.local;
            call.remote = c.remote;
            call.kind = c.kind;
            call.force = true;
            work.push_back(std::move(call));
        }
        calls_ = std::move(calls);
        if (!runner_.Run(std::move(work))) {
            // No thread: the connects are tried again by later steps.
            calls_.clear();
        }
    }
    if (changed) {
        emit Changed();
    }
}

void ShareAutoDetect::OnDone(const std::vector<ShareRunner::Call>&, const std::vector<Error>& results) {
    const std::vector<ShareList::AutoCall> calls = std::move(calls_);
    calls_.clear();
    if (list_.AutoCallsDone(calls, results)) {
        emit Changed();
    }
}
