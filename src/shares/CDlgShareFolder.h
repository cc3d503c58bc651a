#pragma once

#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "HubSubscriber.h"
#include "ShareEntry.h"
#include "ShareRunner.h"
#include "ToolPage.h"

class CDlgAdvancedConnect;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ServerGroupCache;
class ShareList;
struct AdvancedConnectFields;

// The Share Folder page: the user's network shares with their status, the fields of the
// current one, and New, Remove, Disconnect, Connect and "*" (Advanced Connect). The list
// and its rules are ShareList's; the redirector's calls run on the page's ShareRunner,
// under the wait cursor, while the Connect button reads "Stop".
class CDlgShareFolder : public ToolPage, public HubSubscriber {
    Q_OBJECT

  public:
    // `list` and `cache` null: the program's.
    CDlgShareFolder(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr, ShareList* list = nullptr,
                    ServerGroupCache* cache = nullptr);
    ~CDlgShareFolder() override;

    // The page's actions, as its buttons, menus and a double tap run them.
    void OnNew();
    void OnRemove();
    void OnConnect();
    void OnDisconnect();
    void OnAdvancedConnect();
    void OnBrowse();
    // "...": Browse Shares chooses the current entry's remote name and kind.
    void OnBrowseShares();
    void OnPrint();
    void OnStop();
    // Double tap on the row of entry `index`.
    void OnOpen(size_t index);
    // The "Network share folder", "File explorer plug-in" and "Auto detect network share
    // connections" switches, as a click on their check boxes sets them.
    void OnNetworkFolderSwitch(bool on);
    void OnPlugInSwitch(bool on);
    void OnAutoDetectSwitch(bool on);
    // Sorts the rows by `column` as a tap on its heading does.
    void OnHeadingTap(int column);
    // The pop-up menu of a row, as a tap-and-hold opens it (the caller shows it).
    void FillRowMenu(QMenu& menu, size_t index);

    // The entry whose fields the page shows; none while the list is empty.
    std::optional<size_t> Current() const { return current_; }
    bool Busy() const { return runner_.Busy() || countdown_.isActive(); }
    // The open Advanced Connect dialog, for tests.
    CDlgAdvancedConnect* AdvancedConnectDialog() const;

    // At start-up, after the NETWORK folder check: the user chose `deviceName` in the
    // Configure Network Folder dialog, so the folder is switched on and the redirector
    // restarted to use the name.
    void ApplyNetworkFolderSetup(const QString& deviceName);

    // Automatic mode changed statuses: the icons follow.
    bool OnHubEvent(const HubEvent& event) override;

  protected:
    void OnPageShown(bool shown) override;
    void OnCommand(uint32_t command) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using Calls = std::vector<ShareRunner::Call>;
    using Results = std::vector<Error>;
    using Then = std::function<void(const Calls&, const Results&)>;

    // Runs `calls` on the runner and `then` with their results; the page is busy meanwhile.
    void Run(Calls calls, Then then);
    void OnRunnerDone(const Calls& calls, const Results& results);

    bool ValidateCurrent();
    // Gives the current entry the fields' names and kind, then runs `then`; a connected
    // entry is disconnected first, asking when files are open. Without a change `then`
    // runs at once; a refused or failed disconnect puts the entry's names back into the
    // fields and `then` does not run.
    void Commit(std::function<void()> then = {});
    void ApplyFields(size_t index);
    // Disconnects entry `index` with asking; `done` gets whether it ended or was not held.
    void DisconnectAsking(size_t index, std::function<void(bool ended)> done);
    void Connect(size_t index, const QString& user, const QString& password, ShareEntry::Kind kind);

    void FillList();
    void AddRow(size_t index);
    void UpdateRow(size_t index);
    void UpdateAllRows();
    QTreeWidgetItem* RowOf(size_t index) const;
    void SelectEntry(std::optional<size_t> index);
    void ShowEntry(size_t index);
    void ClearFields();
    void OnRowChanged(QTreeWidgetItem* row, QTreeWidgetItem* previous);
    void UpdateHeadings();
    void RemoveSortMark();
    void SortRows();
    void SizeColumns();
    void UpdateEnabling();
    // The width the five buttons need in one row, and their rows.
    int ButtonsWidth() const;
    void ArrangeButtons(bool oneRow);
    void FillRemoteBox();
    void AddRemoteName(const QString& name);
    void ShowRowMenu(const QPoint& globalPos);
    void Save();
    void AnnounceSwitches();
    // The redirector's restart after a change of its settings: "map.txt" is saved, the
    // user told, and every connection it held is over.
    void RestartRedirector(std::function<void()> then = {});
    bool ConfigureNetworkFolder();

    void OpenAdvancedConnect(size_t index, const QString& user);
    void StartAdvancedConnect(const AdvancedConnectFields& fields);
    void AdvancedConnectStep2();
    void AdvancedConnectStep3();
    void AdvancedConnectFinish(const Calls& calls, const Results& results);
    void OnCountdown();

    ShareList& list_;
    ServerGroupCache& cache_;
    QCheckBox* folder_;
    QCheckBox* plugIn_;
    QTreeWidget* rows_;
    QCheckBox* autoDetect_;
    QComboBox* remote_;
    QPushButton* browse_;
    QLineEdit* local_;
    QPushButton* new_;
    QPushButton* remove_;
    QPushButton* disconnect_;
    QPushButton* connect_;
    QPushButton* advanced_button_;
    QGridLayout* buttons_;
    int buttonRows_ = 0;

    std::optional<size_t> current_;
    ShareEntry::Kind kind_ = ShareEntry::Kind::Folder;  // the current entry's kind as edited
    int sortColumn_ = -1;
    int sortDirection_ = 1;
    bool filling_ = false;  // the page itself changes the selection
    bool sized_ = false;

    ShareRunner runner_;
    Then then_;
    std::deque<std::pair<Calls, Then>> queued_;
    std::function<void()> afterCommit_;  // an action that came while a commit ran

    // Advanced Connect under way.
    QPointer<CDlgAdvancedConnect> advanced_;
    struct Advanced;
    std::unique_ptr<Advanced> sequence_;
    QTimer countdown_;
};
