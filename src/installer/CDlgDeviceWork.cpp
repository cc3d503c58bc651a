/*
 * Shows a modal busy dialog for exactly as long as one call runs on worker_. Exec starts the
 * worker, which makes the call and then posts Returned; OnReturned ends exec() with Accepted, or
 * with Rejected after a cancel. Cancel only marks cancelled_ and has the link end the call, so the
 * dialog still closes only when Returned arrives.
 */
#include "CDlgDeviceWork.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "DeviceLink.h"
#include "InstallerText.h"

namespace {

// The call has returned when Returned is posted; this only joins the thread.
constexpr int kJoinMs = 1000;

}  // namespace

CDlgDeviceWork::CDlgDeviceWork(DeviceLink& link, const QString& what, QWidget* parent) : QDialog(parent), link_(link) {
    setWindowTitle(installer_text::kInstallingTitle);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(what, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* bar = new QProgressBar(this);
    // A range of 0 to 0 is Qt's busy bar, with no progress shown.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton("Cancel", this);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &CDlgDeviceWork::reject);
}

CDlgDeviceWork::~CDlgDeviceWork() {
    worker_.Stop(kJoinMs);
}

bool CDlgDeviceWork::Exec(std::function<void()> call) {
    const bool started = worker_.Start(
        [call = std::move(call)](WorkerRun& run) {
            call();
            run.Post(&CDlgDeviceWork::OnReturned, std::make_unique<Returned>());
        },
        this, false, WorkerThread::Priority::Normal);
    if (!started) {
        return false;
    }
    exec();
    worker_.Stop(kJoinMs);
    // False whenever Cancel was pressed, even if the call had finished before Returned was
    // handled; Run then gives nothing.
    return !cancelled_;
}

void CDlgDeviceWork::OnReturned(std::unique_ptr<Returned>) {
    done(cancelled_ ? Rejected : Accepted);
}

void CDlgDeviceWork::reject() {
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    cancel_->setEnabled(false);
    link_.Cancel();
}
