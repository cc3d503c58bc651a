#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "AdapterList.h"
#include "HubSubscriber.h"
#include "IpRange.h"
#include "ScanIpEngine.h"
#include "ScanIpRunner.h"
#include "ToolPage.h"

class HistoryCombo;
class QCheckBox;
class QComboBox;
class QComboBoxAdapter;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class WolList;

// The IP Scan page: the adapter and range, the probes to run, the list of hosts found
// and what the user does with them (Wake on LAN, Ping, port scan, report). The scan
// itself belongs to its ScanIpRunner; the hosts to its ScanIpEngine.
class CDlgScanIp : public ToolPage, public HubSubscriber {
    Q_OBJECT

  public:
    // `wol` null = the program's Wake on LAN list.
    CDlgScanIp(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr, WolList* wol = nullptr);
    ~CDlgScanIp() override;

    // Hub events 1 (a history list changed) and 4 (the device's addresses changed).
    bool OnHubEvent(const HubEvent& event) override;

    // The buttons.
    void ScanIp();
    void AddWol();
    void PingHost();
    void ScanPort();
    void Report();
    // "R": reads the adapters again, keeping the chosen one.
    void RefreshAdapters();

    ScanIpRunner& Runner() { return runner_; }
    const ScanIpEngine& Engine() const { return engine_; }

  private:
    void BuildControls();
    void LoadSettings();
    void StoreSettings();
    void FillAdapters(bool keepChoice);
    void DeriveRange();
    bool ReadTimeout(int& seconds);
    void SetScanControlsEnabled(bool enabled);
    void StopScan();
    void OnFound(const ScanFinding& finding);
    void OnOpenPort(uint32_t address, uint16_t port);
    void OnProbeFinished(ScanProbe::Kind kind);
    void OnProgress(int percent);
    void OnStopped();
    void ShowRow(int index);
    void UpdateHeader();
    void UpdateButtons();
    void ShowInfo();
    void SortBy(int column);
    void RestoreCursor();
    // The hosts of the rows in list order, all or the selected ones.
    std::vector<int> RowHosts(bool selectedOnly) const;
    QCheckBox* ProbeBox(ScanProbe::Kind kind) const;
    ScanIpRunner::Options ChosenOptions() const;

    ScanIpRunner runner_;
    ScanIpEngine engine_;
    WolList* wol_;
    AdapterList adapters_;
    IpRange range_;
    uint32_t own_ = 0;  // network byte order
    QString maskText_;
    bool tcpResults_ = false;
    bool waitCursor_ = false;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<QTreeWidgetItem*> items_;  // by host index

    QComboBox* network_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QComboBox* first_ = nullptr;
    QComboBox* last_ = nullptr;
    QCheckBox* netbios_ = nullptr;
    QCheckBox* arp_ = nullptr;
    QCheckBox* dns_ = nullptr;
    QSpinBox* timeout_ = nullptr;
    QCheckBox* tcp_ = nullptr;
    QComboBox* ports_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPlainTextEdit* info_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* percent_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* addWol_ = nullptr;
    QPushButton* ping_ = nullptr;
    QPushButton* scanPort_ = nullptr;
    QPushButton* report_ = nullptr;
    std::unique_ptr<QComboBoxAdapter> firstAdapter_;
    std::unique_ptr<QComboBoxAdapter> lastAdapter_;
    std::unique_ptr<QComboBoxAdapter> portsAdapter_;
    std::unique_ptr<HistoryCombo> firstHistory_;
    std::unique_ptr<HistoryCombo> lastHistory_;
    std::unique_ptr<HistoryCombo> portsHistory_;
};
