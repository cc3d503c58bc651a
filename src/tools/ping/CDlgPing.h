#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "HubSubscriber.h"
#include "PingRunner.h"
#include "ToolPage.h"

class HistoryCombo;
class QCheckBox;
class QComboBox;
class QComboBoxAdapter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The Ping page: the address box with its shared history, the result boxes, size,
// time-out, Count/Loop, the counters and the output. It only shows; the run belongs to
// its PingRunner.
class CDlgPing : public ToolPage, public HubSubscriber {
    Q_OBJECT

  public:
    static constexpr int kMaxAddressLength = 50;

    CDlgPing(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
    ~CDlgPing() override;

    // Hub events 1 (a history list changed) and 6 (ping this address); the page
    // subscribes to them while it lives.
    bool OnHubEvent(const HubEvent& event) override;

    // The "Ping" button: starts a run, or stops it while the caption is "Stop".
    void StartPing();
    void StopPing();
    // Shows the page and pings `address` (IPv4, network byte order) at once.
    void PingAddress(uint32_t address);
    // Reloads the address box when `section` is its history list.
    void ReloadHistory(const QString& section);

    PingRunner& Runner() { return runner_; }

  private:
    void BuildControls();
    void LoadSettings();
    void StoreSettings();
    void OnResolved(const PingTarget& target);
    void ShowCounters();
    void OnStopped();
    void SetInputsEnabled(bool enabled);
    void ClearResultBoxes();
    bool CountMode() const;

    PingRunner runner_;
    QComboBox* address_ = nullptr;
    QPushButton* ping_ = nullptr;
    QCheckBox* resolve_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* mac_ = nullptr;
    QLineEdit* vendor_ = nullptr;
    QComboBox* size_ = nullptr;
    QSpinBox* timeout_ = nullptr;
    QRadioButton* countRadio_ = nullptr;
    QSpinBox* count_ = nullptr;
    QRadioButton* loopRadio_ = nullptr;
    QLabel* tx_ = nullptr;
    QLabel* rx_ = nullptr;
    QLabel* lost_ = nullptr;
    QLabel* min_ = nullptr;
    QLabel* max_ = nullptr;
    QLabel* avg_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
    std::unique_ptr<QComboBoxAdapter> addressAdapter_;
    std::unique_ptr<HistoryCombo> history_;
};
