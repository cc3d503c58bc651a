#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "WorkerThread.h"

class DeviceLink;
class QPushButton;

// The wait for one call that waits on the device (detection, its host keys, the copy and
// apt-get: minutes). The call runs on the dialog's worker thread, so the window's thread
// never waits; meanwhile the dialog shows what is being done, an endless bar and Cancel.
// Cancel (Escape and the close button alike) has the link end the call at once and waits
// for that end, so no call outlives the dialog and the link it uses.
class CDlgDeviceWork : public QDialog {
    Q_OBJECT

  public:
    CDlgDeviceWork(DeviceLink& link, const QString& what, QWidget* parent = nullptr);
    ~CDlgDeviceWork() override;

    // Makes `call` on the worker thread while the dialog is shown; its result, nothing when
    // the user cancelled or no thread could be made.
    template <class Call>
    std::optional<std::invoke_result_t<Call&>> Run(Call call);

    bool Cancelled() const { return cancelled_; }

  protected:
    void reject() override;

  private:
    struct Returned {};

    // False when cancelled or not started.
    bool Exec(std::function<void()> call);
    void OnReturned(std::unique_ptr<Returned> returned);

    DeviceLink& link_;
    QPushButton* cancel_;
    WorkerThread worker_;
    bool cancelled_ = false;
};

template <class Call>
std::optional<std::invoke_result_t<Call&>> CDlgDeviceWork::Run(Call call) {
    // Filled on the worker thread; read here only after its Returned arrived.
    auto result = std::make_shared<std::optional<std::invoke_result_t<Call&>>>();
    if (!Exec([call = std::move(call), result]() mutable { *result = call(); })) {
        return std::nullopt;
    }
    return std::move(*result);
}
