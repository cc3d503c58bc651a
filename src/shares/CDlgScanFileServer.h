#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <memory>
#include <vector>

#include "AdapterList.h"
#include "ServerScanEngine.h"

class HistoryCombo;
class QCheckBox;
class QComboBox;
class QComboBoxAdapter;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class ScanProbe;
class ServerGroupCache;

// "Scan File Server": asks every address of a range for its NetBIOS node status and lists
// the computers that answer with their workgroups; OK puts the chosen ones into the server
// cache and saves "Server.txt". The queries run on the probe's own threads; the dialog
// only starts, stops and polls it. The scan starts as soon as the dialog is first shown.
// exec() is Accepted exactly when OK updated the cache.
class CDlgScanFileServer : public QDialog {
    Q_OBJECT

  public:
    explicit CDlgScanFileServer(ServerGroupCache& cache, QWidget* parent = nullptr);
    // With the probe to scan with (tests); null = the NetBIOS probe.
    CDlgScanFileServer(ServerGroupCache& cache, QWidget* parent, std::unique_ptr<ScanProbe> probe);
    ~CDlgScanFileServer() override;

    // The name of the one row chosen on OK; empty when not exactly one was.
    QString ChosenServer() const { return chosen_; }
    bool Scanning() const { return scanning_; }

    // The buttons. Scan stops a scan that runs.
    void OnScan();
    void OnSelectAll();
    void accept() override;
    // Cancel, Escape and the close button: a running scan ends first.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    void BuildControls();
    void LoadSettings();
    void StoreSettings();
    void FillAdapters();
    void OnAdapterChosen();
    void DeriveRange();
    void StopScan();
    void OnFound(const ScanFinding& finding);
    void ShowProgress();
    void UpdateHeader();
    void SortBy(int column);
    void RestoreCursor();

    ServerGroupCache& cache_;
    std::unique_ptr<ScanProbe> probe_;
    AdapterList adapters_;
    std::vector<ServerScanRow> rows_;  // by the row index each item keeps
    QString chosen_;
    bool scanning_ = false;
    bool waitCursor_ = false;
    bool started_ = false;
    int shownPercent_ = -1;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QBasicTimer progressTimer_;

    QComboBox* network_ = nullptr;
    QComboBox* first_ = nullptr;
    QComboBox* last_ = nullptr;
    QCheckBox* clearCached_ = nullptr;
    QSpinBox* timeout_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* percent_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::unique_ptr<QComboBoxAdapter> firstAdapter_;
    std::unique_ptr<QComboBoxAdapter> lastAdapter_;
    std::unique_ptr<HistoryCombo> firstHistory_;
    std::unique_ptr<HistoryCombo> lastHistory_;
};
