/*
 * Lists the saved network share entries with their local name, remote name and the server's group,
 * and lets the user edit, add, remove, connect, disconnect, browse and print them and flip the
 * network-folder, plug-in and auto-detect switches. Redirector work (list, connect, disconnect,
 * restart, network folder) goes through runner_ in batches of Calls: Run queues a batch while
 * another runs, and OnRunnerDone hands the results to the continuation that came with the batch.
 * Edits in the fields reach the ShareList entry only through Commit, which may first disconnect a
 * connected share, and the button actions chain behind it. Each tree row keeps its entry's index
 * in kEntryRole, so sorting moves rows but never entries, and current_ names the entry shown in
 * the fields. Advanced Connect runs as a held sequence: client settings (perhaps with a restart),
 * forced disconnects, an optional countdown, then connects.
 */
#include "CDlgShareFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGestureEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QSysInfo>
#include <QTapAndHoldGesture>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "CDlgAdvancedConnect.h"
#include "CDlgBrowseShares.h"
#include "CDlgNetworkFolder.h"
#include "CDlgPrintText.h"
#include "CheckBoxCaption.h"
#include "ColumnCaption.h"
#include "CommandId.h"
#include "ConnectionPrinter.h"
#include "DeviceName.h"
#include "EventHub.h"
#include "PageMessage.h"
#include "Platform.h"
#include "RedirProtocol.h"
#include "RegistryValues.h"
#include "ServerGroupCache.h"
#include "ShareIcons.h"
#include "ShareList.h"
#include "SharePath.h"
#include "Shell.h"
#include "ToolPageTable.h"

namespace {

// Tree columns; the kLocal cell of each row also carries the entry index under kEntryRole, which
// every row-to-entry lookup reads.
enum Column { kLocal = 0, kRemote = 1, kGroup = 2 };
// The index into list_.Entries() stored on each row; rows change places when sorted, while this
// index stays with the entry.
constexpr int kEntryRole = Qt::UserRole;

const char kConnect[] = "Connect";
const char kAutoDetect[] = "Auto detect network share connections";
const char kStop[] = "Stop";
const char kFilesOpen[] = "Some shared resouce are used by application now, would like to disconnect it anyway?";
const char kLocalEmpty[] = "The Local Name can not be empty!";
const char kRemoteEmpty[] = "The Remote Name can not be empty!";
// The redirector restarts where the handheld's platform reset the device.
const char kRestarting[] =
    "The share service restarts now: every network share connection ends, and the new settings apply to the "
    "next ones.";
const char kDomainRestart[] = "To change domain settings, the share service needs to restart.  \nRestart it right now?";

using Call = ShareRunner::Call;

// One disconnect request. force is false on the first try and true once the user agreed to close
// open files; Advanced Connect always forces.
Call DisconnectCall(const QString& local, bool force) {
    Call call;
    call.op = Call::Op::Disconnect;
    call.local = local;
    call.force = force;
    return call;
}

// Names come from the entry; user and password are empty for a plain Connect. kind is separate
// because Advanced Connect connects with the kind its dialog chose, which the entry takes only
// afterwards.
Call ConnectCall(const ShareEntry& e, const QString& user, const QString& password, ShareEntry::Kind kind) {
    Call call;
    call.op = Call::Op::Connect;
    call.local = e.LocalName();
    call.remote = e.RemoteName();
    call.user = user;
    call.password = password;
    call.kind = kind;
    return call;
}

// For the List, Restart and NetworkFolder operations; on is read only by NetworkFolder.
Call OpCall(Call::Op op, bool on = false) {
    Call call;
    call.op = op;
    call.on = on;
    return call;
}

// A disconnect counts as done when it succeeded or the redirector says the share was not
// connected; any other error, open files included, means the share is still held.
bool Ended(const Error& error) {
    return !error || error.Is(ShareService::kErrorNotConnected);
}

// A setting that could not be written keeps its switch as it was; the user is told.
bool Stored(bool written, const QString& name) {
    if (!written) {
        PageMessage(QString("The setting \"%1\" could not be saved.").arg(name), UiServices::Icon::Error);
    }
    // Returns written, so callers show the new value only when it was stored and reread the
    // setting otherwise.
    return written;
}

// The configured client name, or a default built from the host name when none is set; prefills the
// Network Folder dialog.
QString DeviceNameNow() {
    ShareService::ClientSettings settings;
    Platform::Shares().GetClientSettings(settings);
    return settings.clientName.isEmpty() ? DefaultDeviceName(QSysInfo::machineHostName()) : settings.clientName;
}

}  // namespace

// The Advanced Connect sequence under way: what the dialog gave, and the entries it
// disconnected to connect again.
struct CDlgShareFolder::Advanced {
    // The entry being connected, by its index in the list.
    size_t index = 0;
    AdvancedConnectFields fields;
    QString oldGroup;
    // Other entries on the same server that the sequence force-disconnected; step 3 connects them
    // again with the new credentials.
    std::vector<size_t> others;
    // Seconds still to wait between the disconnects and the connects; OnCountdown lowers it once a
    // tick.
    int secondsLeft = 0;
    // The password is wiped when the sequence object goes, whichever path drops sequence_.
    ~Advanced() { RedirProtocol::Wipe(fields.password); }
};

// A null list or cache means the shared instances.
CDlgShareFolder::CDlgShareFolder(ToolPageTable& table, EventHub& hub, QWidget* parent, ShareList* list,
                                 ServerGroupCache* cache)
    : ToolPage(table, hub, kCmdShareFolder, "Share Folder", parent),
      list_(list ? *list : ShareList::Instance()),
      cache_(cache ? *cache : ServerGroupCache::Instance()),
      folder_(new QCheckBox("Network share folder", Client())),
      plugIn_(new QCheckBox("File explorer plug-in", Client())),
      rows_(new QTreeWidget(Client())),
      autoDetect_(new QCheckBox(Client())),
      remote_(new QComboBox(Client())),
      browse_(new QPushButton("...", Client())),
      local_(new QLineEdit(Client())),
      new_(new QPushButton("New", Client())),
      remove_(new QPushButton("Remove", Client())),
      disconnect_(new QPushButton("Disconnect", Client())),
      connect_(new QPushButton(kConnect, Client())),
      advanced_button_(new QPushButton("*", Client())),
      buttons_(new QGridLayout) {
    folder_->setObjectName("folder");
    plugIn_->setObjectName("plugin");
    rows_->setObjectName("list");
    autoDetect_->setObjectName("autodetect");
    remote_->setObjectName("remote");
    browse_->setObjectName("browse");
    local_->setObjectName("local");
    new_->setObjectName("new");
    remove_->setObjectName("remove");
    disconnect_->setObjectName("disconnect");
    connect_->setObjectName("connect");
    advanced_button_->setObjectName("advanced");
    browse_->setAccessibleName("Browse for a share");
    browse_->setToolTip("Browse for a share");
    advanced_button_->setAccessibleName("Advanced Connect");
    advanced_button_->setToolTip("Connect with another user name and password");
    // Editable, but typed text never becomes an item by itself; AddRemoteName alone decides the
    // items.
    remote_->setEditable(true);
    remote_->setInsertPolicy(QComboBox::NoInsert);
    remote_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    remote_->setMinimumContentsLength(8);
    // The fields cannot grow past what an entry can hold.
    local_->setMaxLength(int(ShareEntry::kLocalWidth));
    remote_->lineEdit()->setMaxLength(int(ShareEntry::kRemoteWidth));
    rows_->setRootIsDecorated(false);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->setHeaderLabels({"Local", "Remote", "Group"});
    rows_->header()->setSectionsClickable(true);
    rows_->header()->setSortIndicatorShown(false);
    rows_->header()->setStretchLastSection(true);
    rows_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A tap-and-hold on the list opens the row menu on touch screens; eventFilter turns the
    // gesture into ShowRowMenu.
    rows_->viewport()->grabGesture(Qt::TapAndHoldGesture);
    rows_->viewport()->installEventFilter(this);
    // Watched so that gaining focus selects the whole name.
    local_->installEventFilter(this);
    // The two one-character buttons stay narrow.
    for (QPushButton* b : {browse_, advanced_button_}) {
        // Both one-character buttons share this cap; ButtonsWidth honours it through maximumWidth.
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance("...") + 24);
    }

    auto* remoteLabel = new QLabel("Remote:", Client());
    remoteLabel->setBuddy(remote_);
    auto* localLabel = new QLabel("Local:", Client());
    localLabel->setBuddy(local_);
    auto* fields = new QGridLayout;
    fields->addWidget(remoteLabel, 0, 0);
    auto* remoteLine = new QHBoxLayout;
    remoteLine->addWidget(remote_, 1);
    remoteLine->addWidget(browse_);
    fields->addLayout(remoteLine, 0, 1);
    fields->addWidget(localLabel, 1, 0);
    fields->addWidget(local_, 1, 1);
    fields->setColumnStretch(1, 1);

    // Laid out in one row at first; resize events on the client area later choose one or two rows.
    buttons_->setSpacing(2);
    for (QPushButton* b : {new_, remove_, disconnect_, connect_, advanced_button_}) {
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    ArrangeButtons(true);
    // Client resizes drive ArrangeButtons through eventFilter.
    Client()->installEventFilter(this);

    // "Auto detect network share connections" wraps on a handheld's narrow screen.
    auto* autoDetectLine = new QHBoxLayout;
    autoDetectLine->addWidget(autoDetect_, 0, Qt::AlignTop);
    autoDetectLine->addWidget(new CheckBoxCaption(kAutoDetect, autoDetect_, Client()), 1);

    auto* layout = new QVBoxLayout(Client());
    layout->addWidget(folder_);
    layout->addWidget(plugIn_);
    layout->addWidget(rows_, 1);
    layout->addLayout(autoDetectLine);
    layout->addLayout(fields);
    layout->addLayout(buttons_);

    // The switches start from the platform's state and the stored settings.
    folder_->setChecked(Platform::Shares().NetworkFolderEnabled());
    plugIn_->setChecked(FileExplorerPlugIn());
    autoDetect_->setChecked(AutoDetectConnection());

    connect(new_, &QPushButton::clicked, this, &CDlgShareFolder::OnNew);
    connect(remove_, &QPushButton::clicked, this, &CDlgShareFolder::OnRemove);
    connect(disconnect_, &QPushButton::clicked, this, &CDlgShareFolder::OnDisconnect);
    // The Connect button doubles as Stop while the runner works; UpdateEnabling swaps its caption.
    connect(connect_, &QPushButton::clicked, this, [this] { runner_.Busy() ? OnStop() : OnConnect(); });
    connect(advanced_button_, &QPushButton::clicked, this, &CDlgShareFolder::OnAdvancedConnect);
    connect(browse_, &QPushButton::clicked, this, &CDlgShareFolder::OnBrowseShares);
    connect(folder_, &QCheckBox::clicked, this, &CDlgShareFolder::OnNetworkFolderSwitch);
    connect(plugIn_, &QCheckBox::clicked, this, &CDlgShareFolder::OnPlugInSwitch);
    connect(autoDetect_, &QCheckBox::clicked, this, &CDlgShareFolder::OnAutoDetectSwitch);
    // Moving the current row commits the old entry before the new one shows.
    connect(rows_, &QTreeWidget::currentItemChanged, this, &CDlgShareFolder::OnRowChanged);
    connect(rows_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* row) { OnOpen(size_t(row->data(kLocal, kEntryRole).toULongLong())); });
    connect(rows_, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowRowMenu(rows_->viewport()->mapToGlobal(at)); });
    // Tapping a heading sorts by that column or flips the direction.
    connect(rows_->header(), &QHeaderView::sectionClicked, this, &CDlgShareFolder::OnHeadingTap);
    // The fields reach the entry when the user is done with them, not at every keystroke:
    // a connected share is disconnected by the change.
    connect(local_, &QLineEdit::editingFinished, this, [this] { Commit(); });
    connect(remote_->lineEdit(), &QLineEdit::editingFinished, this, [this] { Commit(); });
    // Picking a name from the list commits like finishing the edit.
    connect(remote_, &QComboBox::activated, this, [this] { Commit(); });
    connect(&runner_, &ShareRunner::Done, this, &CDlgShareFolder::OnRunnerDone);
    // One tick a second for the wait between Advanced Connect's disconnects and connects.
    countdown_.setInterval(1000);
    connect(&countdown_, &QTimer::timeout, this, &CDlgShareFolder::OnCountdown);
    // Status broadcasts refresh every row's icon and texts.
    hub.Subscribe(HubEvent::kShareStatuses, this);

    // In the page menu between "Copy Text" and "About".
    table.RegisterPage(kCmdAutoDetectConnection, QIcon(), "Auto Detect Connection",
                       ToolPageTable::kExtraItem | ToolPageTable::kAtPosition | ToolPageTable::kSeparator, this, -4);
    table.RegisterPage(kCmdEnableFileExplorerPlugin, QIcon(), "Enable File Explorer Plugin",
                       ToolPageTable::kExtraItem | ToolPageTable::kAtPosition, this, -4);

    // The saved list shows at once; the List call below corrects the statuses when the redirector
    // answers.
    FillList();
    FillRemoteBox();
    SizeColumns();
    // Connections the redirector still holds (it outlives the window) show as connected,
    // the ones it lost as disconnected.
    Run({OpCall(Call::Op::List)}, [this](const Calls& calls, const Results& results) {
        // Empty results mean the call was stopped; on success calls[0] comes back with the
        // connections the redirector reported, which the list adopts.
        if (!results.empty() && !results[0]) {
            list_.Adopt(calls[0].connections);
            FillList();
            FillRemoteBox();
        }
    });
}

// Leaves the hub and stops the countdown and the runner before the members go.
CDlgShareFolder::~CDlgShareFolder() {
    Hub().Unsubscribe(HubEvent::kShareStatuses, this);
    countdown_.stop();
    runner_.Stop();
}

bool CDlgShareFolder::OnHubEvent(const HubEvent& event) {
    if (event.type == HubEvent::kShareStatuses) {
        UpdateAllRows();
    }
    // Every event reports handled, whatever its type.
    return true;
}

CDlgAdvancedConnect* CDlgShareFolder::AdvancedConnectDialog() const {
    return advanced_;
}

// Each button's size hint capped at its maximum width plus the grid spacing, plus the client
// layout's side margins. Five buttons of 60 pixels with spacing 2 and margins of 9 give 5 × 62 +
// 18 = 328; a client narrower than that gets two rows.
int CDlgShareFolder::ButtonsWidth() const {
    int width = 0;
    for (const QPushButton* b : {new_, remove_, disconnect_, connect_, advanced_button_}) {
        width += std::min(b->sizeHint().width(), b->maximumWidth()) + buttons_->spacing();
    }
    const QMargins margins = Client()->layout() ? Client()->layout()->contentsMargins() : QMargins();
    return width + margins.left() + margins.right();
}

void CDlgShareFolder::ArrangeButtons(bool oneRow) {
    // One row where the five fit whole; on a handheld's narrow screen two rows, the
    // connection's own buttons below, rather than captions cut short.
    const int rows = oneRow ? 1 : 2;
    // Resize events come often; the grid is rebuilt only when the row count changes.
    if (rows == buttonRows_) {
        return;
    }
    buttonRows_ = rows;
    // Taken out first so that no button sits in two cells.
    for (QPushButton* b : {new_, remove_, disconnect_, connect_, advanced_button_}) {
        buttons_->removeWidget(b);
    }
    if (oneRow) {
        int column = 0;
        for (QPushButton* b : {new_, remove_, disconnect_, connect_, advanced_button_}) {
            buttons_->addWidget(b, 0, column++);
        }
    } else {
        buttons_->addWidget(new_, 0, 0);
        buttons_->addWidget(remove_, 0, 1);
        buttons_->addWidget(advanced_button_, 0, 2);
        buttons_->addWidget(disconnect_, 1, 0);
        // Connect spans the two columns under Remove and the advanced button.
        buttons_->addWidget(connect_, 1, 1, 1, 2);
    }
}

void CDlgShareFolder::OnPageShown(bool shown) {
    // Before the page was first shown its list had no real width to share out.
    if (shown && !sized_) {
        sized_ = true;
        SizeColumns();
    }
}

// The page-menu items toggle through the checkbox handlers, passing the opposite of the box's
// current state.
void CDlgShareFolder::OnCommand(uint32_t command) {
    if (command == kCmdAutoDetectConnection) {
        OnAutoDetectSwitch(!autoDetect_->isChecked());
    } else if (command == kCmdEnableFileExplorerPlugin) {
        OnPlugInSwitch(!plugIn_->isChecked());
    }
}

bool CDlgShareFolder::eventFilter(QObject* watched, QEvent* event) {
    // Width at or above ButtonsWidth keeps one row.
    if (watched == Client() && event->type() == QEvent::Resize) {
        ArrangeButtons(static_cast<QResizeEvent*>(event)->size().width() >= ButtonsWidth());
    }
    if (watched == local_ && event->type() == QEvent::FocusIn) {
        // The whole name, ready to be typed over; after the focus change, which would
        // otherwise put the caret where the tap was.
        QTimer::singleShot(0, local_, &QLineEdit::selectAll);
    }
    // The gesture is accepted so it goes no further, the menu opens only when the hold finishes,
    // and the event is consumed in every state.
    if (watched == rows_->viewport() && event->type() == QEvent::Gesture) {
        auto* gestures = static_cast<QGestureEvent*>(event);
        if (auto* hold = static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture))) {
            gestures->accept(hold);
            if (hold->state() == Qt::GestureFinished) {
                // Passed as a global position; ShowRowMenu maps it back into the viewport.
                ShowRowMenu(hold->position().toPoint());
            }
            return true;
        }
    }
    return ToolPage::eventFilter(watched, event);
}

// ---- the redirector's calls

void CDlgShareFolder::Run(Calls calls, Then then) {
    // Only one batch runs at a time; later batches keep their order in queued_.
    if (runner_.Busy()) {
        // The page's own work (start-up's list, then the first start's set-up) waits its turn.
        queued_.push_back({std::move(calls), std::move(then)});
        return;
    }
    // A batch the runner refuses is dropped with its continuation, and neither the cursor nor the
    // enabling changes.
    if (!runner_.Run(std::move(calls))) {
        return;
    }
    // One continuation at a time; a continuation that calls Run installs the next one here, which
    // is why OnRunnerDone moves then_ out before calling it.
    then_ = std::move(then);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    UpdateEnabling();
}

void CDlgShareFolder::OnRunnerDone(const Calls& calls, const Results& results) {
    // Balances the wait cursor that the successful Run set.
    QApplication::restoreOverrideCursor();
    // Moved out and cleared first: the continuation may start another batch, which stores its own
    // continuation in then_.
    Then then = std::move(then_);
    then_ = {};
    if (then) {
        then(calls, results);
    }
    // Queued batches start only when the continuation left the runner idle, so a continuation's
    // own follow-up goes before them.
    if (!runner_.Busy() && !queued_.empty()) {
        auto [next, nextThen] = std::move(queued_.front());
        queued_.pop_front();
        Run(std::move(next), std::move(nextThen));
    }
    UpdateEnabling();
}

// Drops the action waiting on a commit and every queued batch. During the countdown no call is in
// flight, so the sequence ends at once with no results; otherwise the runner stops and the
// continuations see an empty or short result list, which they treat as stopped.
void CDlgShareFolder::OnStop() {
    afterCommit_ = {};
    queued_.clear();
    if (countdown_.isActive()) {
        countdown_.stop();
        AdvancedConnectFinish({}, {});
        return;
    }
    runner_.Stop();
}

// ---- the current entry

bool CDlgShareFolder::ValidateCurrent() {
    // With no current entry there is nothing to check. Otherwise the local name is checked before
    // the remote name, and the first empty one gets the message and the focus.
    if (!current_) {
        return true;
    }
    if (local_->text().isEmpty()) {
        PageMessage(kLocalEmpty, UiServices::Icon::Error);
        local_->setFocus();
        return false;
    }
    if (remote_->currentText().isEmpty()) {
        PageMessage(kRemoteEmpty, UiServices::Icon::Error);
        remote_->setFocus();
        return false;
    }
    return true;
}

// Writes the fields into the current entry and then runs then. When nothing changed, or there is
// no valid current entry, then runs at once; otherwise it runs only after the change was applied,
// and never when a needed disconnect did not end.
void CDlgShareFolder::Commit(std::function<void()> then) {
    if (runner_.Busy()) {
        // A commit on its way (the user pressed a button right after editing): the action
        // follows it.
        if (then) {
            afterCommit_ = std::move(then);
        }
        return;
    }
    // A missing or out-of-range current entry has nothing to take the fields.
    if (!current_ || *current_ >= list_.Entries().size()) {
        if (then) {
            then();
        }
        return;
    }
    const size_t index = *current_;
    const ShareEntry& e = list_.Entries()[index];
    // kind_ counts too: choosing a printer share in the browse dialog changes the kind with the
    // names unchanged.
    const bool changed =
        local_->text() != e.LocalName() || remote_->currentText() != e.RemoteName() || kind_ != e.GetKind();
    if (!changed) {
        if (then) {
            then();
        }
        return;
    }
    // Parked in afterCommit_ rather than captured, so that OnStop can drop it and a later press
    // during the disconnect can replace it.
    afterCommit_ = std::move(then);
    auto apply = [this, index](bool ended) {
        std::function<void()> after = std::move(afterCommit_);
        afterCommit_ = {};
        if (!ended) {
            // The share stays connected under its old names, and the fields say so; a row
            // the user tapped meanwhile gives the selection back.
            SelectEntry(index);
            return;
        }
        ApplyFields(index);
        if (after) {
            after();
        }
    };
    // A connected share is disconnected before its names change. For example, entry "Share1"
    // connected to \\srv\a and renamed to "Docs": the disconnect runs first, and only if it ends
    // does the entry become "Docs", get saved and run the waiting action.
    if (e.GetStatus() == ShareEntry::StatusConnected) {
        DisconnectAsking(index, apply);
    } else {
        apply(true);
    }
}

void CDlgShareFolder::ApplyFields(size_t index) {
    ShareEntry& e = list_.Entry(index);
    // The || short-circuits: when the local name is refused, the remote name is not tried either.
    if (!e.SetLocalName(local_->text()) || !e.SetRemoteName(remote_->currentText())) {
        PageMessage("A local or remote name cannot hold \"|\" or a line break.", UiServices::Icon::Warning);
    }
    e.SetKind(kind_);
    // The fields are reloaded from the entry, so they show what was actually stored.
    ShowEntry(index);
    UpdateRow(index);
    // The remote name joins the combo's items; the list is saved at once.
    AddRemoteName(e.RemoteName());
    Save();
}

// Disconnects without force first; only on open files does it ask, and only a Yes retries with
// force. done gets true when the share ended up disconnected, false when stopped, declined or
// failed.
void CDlgShareFolder::DisconnectAsking(size_t index, std::function<void(bool)> done) {
    const QString local = list_.Entries()[index].LocalName();
    Run({DisconnectCall(local, false)}, [this, index, local, done](const Calls&, const Results& results) {
        // An empty result list means the runner was stopped.
        if (results.empty()) {  // stopped
            done(false);
            return;
        }
        auto finish = [this, index, done](const Error& error) {
            // The list may have shrunk while the call ran; the result is recorded only for an
            // index still in range.
            if (index < list_.Entries().size()) {
                list_.DisconnectDone(index, error);
                UpdateRow(index);
                Save();
            }
            // Not connected counts as done and open files was already asked about; other errors
            // are shown.
            if (error && !error.Is(ShareService::kErrorNotConnected) && !error.Is(ShareService::kErrorOpenFiles)) {
                ShowSystemError(error);
            }
            done(Ended(error));
        };
        if (!results[0].Is(ShareService::kErrorOpenFiles)) {
            finish(results[0]);
            return;
        }
        if (Platform::Ui().MessageBox(kFilesOpen, kProgramTitle, UiServices::Icon::Question,
                                      UiServices::Buttons::YesNo) != UiServices::Answer::Yes) {
            // Declined: the entry's status is left as it was.
            done(false);
            return;
        }
        Run({DisconnectCall(local, true)}, [finish, done](const Calls&, const Results& forced) {
            if (forced.empty()) {
                done(false);
            } else {
                finish(forced[0]);
            }
        });
    });
}

// A connect with the given credentials and kind; the result goes into the entry through
// ConnectDone, and an error is also shown.
void CDlgShareFolder::Connect(size_t index, const QString& user, const QString& password, ShareEntry::Kind kind) {
    Run({ConnectCall(list_.Entries()[index], user, password, kind)},
        [this, index, kind](const Calls&, const Results& results) {
            if (results.empty() || index >= list_.Entries().size()) {
                return;
            }
            list_.ConnectDone(index, kind, results[0]);
            UpdateRow(index);
            Save();
            if (results[0]) {
                ShowSystemError(results[0]);
            }
        });
}

// ---- the actions

void CDlgShareFolder::OnNew() {
    // A new entry waits for the runner and for the current entry's fields to pass, then for their
    // commit.
    if (runner_.Busy() || !ValidateCurrent()) {
        return;
    }
    Commit([this] {
        ShareEntry e;
        e.SetLocalName(list_.NewLocalName());
        // The remote name starts as the bare UNC prefix, ready to be completed.
        e.SetRemoteName("\\\\");
        list_.Append(e);
        const size_t index = list_.Entries().size() - 1;
        AddRow(index);
        // Appended at the end, so the heading no longer claims an order.
        RemoveSortMark();
        SelectEntry(index);
        UpdateHeadings();
        UpdateEnabling();
        Save();
        local_->setFocus();
    });
}

// Removes the current entry without committing its fields. A disconnected entry is removed at once
// after the disconnect reply; a connected one only once its disconnect ended.
void CDlgShareFolder::OnRemove() {
    if (runner_.Busy() || !current_) {
        return;
    }
    const size_t index = *current_;
    const bool wasConnected = list_.Entries()[index].GetStatus() == ShareEntry::StatusConnected;
    DisconnectAsking(index, [this, index, wasConnected](bool ended) {
        // A share the redirector still holds stays in the list, or nothing would name it.
        if (!ended && wasConnected) {
            return;
        }
        // current_ is cleared first, so FillList selects the first entry.
        current_.reset();
        list_.Remove(index);
        Save();
        RemoveSortMark();
        // Indices after the removed entry shift down, so every row is rebuilt with fresh indices.
        FillList();
        UpdateEnabling();
    });
}

void CDlgShareFolder::OnConnect() {
    if (runner_.Busy() || !current_ || !ValidateCurrent()) {
        return;
    }
    // Committed first, so the connect uses the names shown; current_ is read when the commit is
    // done.
    Commit([this] { Connect(*current_, {}, {}, kind_); });
}

void CDlgShareFolder::OnDisconnect() {
    if (runner_.Busy() || !current_) {
        return;
    }
    // The result is not used here; the row shows it.
    Commit([this] { DisconnectAsking(*current_, [](bool) {}); });
}

// Double-click: an entry not connected is connected, a connected folder is opened, a connected
// printer gets the print dialog.
void CDlgShareFolder::OnOpen(size_t index) {
    if (runner_.Busy() || index >= list_.Entries().size()) {
        return;
    }
    if (current_ != index) {
        SelectEntry(index);
    }
    const ShareEntry& e = list_.Entries()[index];
    if (e.GetStatus() != ShareEntry::StatusConnected) {
        OnConnect();
    } else if (e.GetKind() == ShareEntry::Kind::Folder) {
        OnBrowse();
    } else {
        OnPrint();
    }
}

// For a folder, its subfolder (named after the local name) in the network folder opens; for a
// printer, the network folder itself.
void CDlgShareFolder::OnBrowse() {
    if (!current_ || list_.Entries()[*current_].GetStatus() != ShareEntry::StatusConnected) {
        return;
    }
    const ShareEntry& e = list_.Entries()[*current_];
    const QString folder = Platform::Shares().NetworkFolder();
    Platform::Desktop().OpenFolder(e.GetKind() == ShareEntry::Kind::Folder ? QDir(folder).filePath(e.LocalName())
                                                                           : folder);
}

void CDlgShareFolder::OnBrowseShares() {
    if (runner_.Busy() || !current_) {
        return;
    }
    // The browse dialog's history starts with the typed remote name, then the remote name of every
    // connected entry.
    QStringList history;
    if (!remote_->currentText().isEmpty()) {
        history.append(remote_->currentText());
    }
    for (const ShareEntry& e : list_.Entries()) {
        if (e.GetStatus() == ShareEntry::StatusConnected) {
            history.append(e.RemoteName());
        }
    }
    CDlgBrowseShares dialog(cache_, history, this, &list_);
    // The entry may have gone while the dialog was open.
    if (dialog.exec() != QDialog::Accepted || !current_) {
        return;
    }
    for (const QString& name : dialog.History()) {
        AddRemoteName(name);
    }
    const QString path = dialog.Path();
    if (!path.isEmpty()) {
        remote_->setCurrentText(path);
        kind_ = dialog.Kind() == ShareService::Kind::Printer ? ShareEntry::Kind::Printer : ShareEntry::Kind::Folder;
        // A name the user chose stays; a made-up one follows the share.
        if (local_->text().isEmpty() || local_->text().startsWith("Share")) {
            const QString name = LastComponent(path);
            if (!name.isEmpty()) {
                // The path's last component is handed to FreeLocalName along with current_, and
                // its answer becomes the local name.
                local_->setText(list_.FreeLocalName(name, current_));
            }
        }
    }
    // Commit applies the new names and kind, disconnecting first when connected; the rows then
    // refresh, their group may differ, and the sort mark goes because a row's text changed.
    Commit([this] {
        UpdateAllRows();
        RemoveSortMark();
    });
}

void CDlgShareFolder::OnPrint() {
    if (!current_) {
        return;
    }
    const ShareEntry& e = list_.Entries()[*current_];
    // Printing is offered only on a connected printer entry.
    if (e.GetStatus() != ShareEntry::StatusConnected || e.GetKind() != ShareEntry::Kind::Printer) {
        return;
    }
    // Through the connection, so the job goes out as its user, not as a guest.
    CDlgPrintText dialog(e.RemoteName(), this, std::make_shared<ConnectionPrinter>(e.LocalName()));
    dialog.exec();
}

void CDlgShareFolder::FillRowMenu(QMenu& menu, size_t index) {
    const ShareEntry& e = list_.Entries()[index];
    const bool connected = e.GetStatus() == ShareEntry::StatusConnected;
    // Connect and Disconnect are always offered; their handlers check the state themselves.
    menu.addAction("Connect", this, &CDlgShareFolder::OnConnect);
    menu.addAction("Disconnect", this, &CDlgShareFolder::OnDisconnect);
    menu.addSeparator();
    menu.addAction("Browse", this, &CDlgShareFolder::OnBrowse)->setEnabled(connected);
    if (e.GetKind() == ShareEntry::Kind::Printer) {
        menu.addAction("Print...", this, &CDlgShareFolder::OnPrint)->setEnabled(connected);
    }
    menu.addSeparator();
    // About and Exit go to the page table as commands.
    menu.addAction("About", this, [this] { Table().PostCommand(kCmdAbout); });
    menu.addAction("Exit", this, [this] { Table().PostCommand(kCmdExit); });
}

void CDlgShareFolder::ShowRowMenu(const QPoint& globalPos) {
    QTreeWidgetItem* row = rows_->itemAt(rows_->viewport()->mapFromGlobal(globalPos));
    if (row == nullptr || runner_.Busy() || !rows_->isEnabled()) {
        return;
    }
    const size_t index = size_t(row->data(kLocal, kEntryRole).toULongLong());
    // Selecting the row goes through OnRowChanged, which refuses while busy or when the fields do
    // not pass and may wait on a disconnect; current_ has moved only when the commit finished at
    // once, and only then does the menu open.
    if (current_ != index) {
        rows_->setCurrentItem(row);
        if (current_ != index) {  // the current entry's fields did not pass
            return;
        }
    }
    QMenu menu(this);
    FillRowMenu(menu, index);
    menu.exec(globalPos);
}

// ---- the switches

void CDlgShareFolder::OnNetworkFolderSwitch(bool on) {
    // The click already flipped the box; it shows the old state until the redirector answers.
    folder_->setChecked(!on);  // until the switch is done
    // While busy, or when the folder is already in that state, the box just shows the real state
    // again.
    if (runner_.Busy() || on == Platform::Shares().NetworkFolderEnabled()) {
        folder_->setChecked(Platform::Shares().NetworkFolderEnabled());
        UpdateEnabling();
        return;
    }
    Run({OpCall(Call::Op::NetworkFolder, on)}, [this, on](const Calls&, const Results& results) {
        if (results.empty()) {
            return;
        }
        // On failure the box keeps its old state.
        if (results[0]) {
            ShowSystemError(results[0]);
            return;
        }
        folder_->setChecked(on);
        AnnounceSwitches();
        if (!on) {
            // The redirector unmounts the folder at once; nothing needs a restart.
            UpdateEnabling();
            return;
        }
        // Recorded before the set-up dialog, which may still cancel.
        Stored(SetCheckNetworkFolder(true), "Check Network Folder");
        // Cancelled or failed set-up turns the folder off again; the box changes only if that
        // succeeds.
        if (!ConfigureNetworkFolder()) {
            Run({OpCall(Call::Op::NetworkFolder, false)}, [this](const Calls&, const Results& off) {
                if (!off.empty() && !off[0]) {
                    folder_->setChecked(false);
                    AnnounceSwitches();
                }
            });
        }
    });
}

// Asks for the device name and writes it into the client settings; a new name takes effect only
// after a restart. Returns false when cancelled or when writing failed, and the caller then turns
// the folder off.
bool CDlgShareFolder::ConfigureNetworkFolder() {
    CDlgNetworkFolder dialog(DeviceNameNow(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    ShareService::ClientSettings settings;
    Platform::Shares().GetClientSettings(settings);
    settings.clientName = dialog.DeviceName();
    if (const Error error = Platform::Shares().SetClientSettings(settings)) {
        ShowSystemError(error);
        return false;
    }
    RestartRedirector();
    return true;
}

// Writes the device name, shows any write error and goes on: turns the network folder on and, once
// that succeeded, restarts the redirector.
void CDlgShareFolder::ApplyNetworkFolderSetup(const QString& deviceName) {
    ShareService::ClientSettings settings;
    Platform::Shares().GetClientSettings(settings);
    settings.clientName = deviceName;
    if (const Error error = Platform::Shares().SetClientSettings(settings)) {
        ShowSystemError(error);
    }
    Run({OpCall(Call::Op::NetworkFolder, true)}, [this](const Calls&, const Results& results) {
        if (results.empty() || results[0]) {
            if (!results.empty()) {
                ShowSystemError(results[0]);
            }
            return;
        }
        folder_->setChecked(true);
        AnnounceSwitches();
        RestartRedirector();
    });
}

void CDlgShareFolder::RestartRedirector(std::function<void()> then) {
    // Saved first, since the restart ends every connection.
    Save();
    PageMessage(kRestarting, UiServices::Icon::Information);
    Run({OpCall(Call::Op::Restart)}, [this, then](const Calls&, const Results& results) {
        if (!results.empty() && results[0]) {
            ShowSystemError(results[0]);
        }
        // Every connected entry becomes disconnected whatever the restart returned, stopped
        // included, and then runs in every case.
        for (size_t i = 0; i < list_.Entries().size(); ++i) {
            if (list_.Entries()[i].GetStatus() == ShareEntry::StatusConnected) {
                list_.Entry(i).SetStatus(ShareEntry::StatusDisconnected);
            }
        }
        UpdateAllRows();
        Save();
        if (then) {
            then();
        }
    });
}

void CDlgShareFolder::OnPlugInSwitch(bool on) {
    // The box shows the new value only when it was stored, otherwise the stored one.
    const bool stored = Stored(SetFileExplorerPlugIn(on), "File Explorer PlugIn");
    plugIn_->setChecked(stored ? on : FileExplorerPlugIn());
    AnnounceSwitches();
}

void CDlgShareFolder::OnAutoDetectSwitch(bool on) {
    const bool stored = Stored(SetAutoDetectConnection(on), "Auto Detect Connetion");
    autoDetect_->setChecked(stored ? on : AutoDetectConnection());
    AnnounceSwitches();
}

void CDlgShareFolder::AnnounceSwitches() {
    // The main window's timer runs while the folder is on and either switch is.
    HubEvent event;
    event.type = HubEvent::kShareSwitches;
    Hub().PostObject(std::move(event));
}

// ---- Advanced Connect

void CDlgShareFolder::OnAdvancedConnect() {
    if (runner_.Busy() || !current_ || !ValidateCurrent()) {
        return;
    }
    // The connection's user comes from the redirector, asked off this thread.
    Commit([this] {
        // Done after the commit, so the entry's names are final before the dialog opens.
        Run({OpCall(Call::Op::List)}, [this](const Calls& calls, const Results& results) {
            // Stopped, or no entry selected any more: no dialog.
            if (results.empty() || !current_) {
                return;
            }
            QString user;
            for (const ShareService::Connection& c : calls[0].connections) {
                // Local names match case-insensitively; the last match gives the user.
                if (c.local.compare(list_.Entries()[*current_].LocalName(), Qt::CaseInsensitive) == 0) {
                    user = c.user;
                }
            }
            OpenAdvancedConnect(*current_, user);
        });
    });
}

// Prefills the dialog from the entry, the group the cache holds for its server, and the client's
// domain, controller and clear-text settings. The dialog is modeless and deletes itself on close;
// each OK starts a new sequence and replaces any earlier one.
void CDlgShareFolder::OpenAdvancedConnect(size_t index, const QString& user) {
    const ShareEntry& e = list_.Entries()[index];
    AdvancedConnectFields fields;
    fields.localName = e.LocalName();
    fields.remoteName = e.RemoteName();
    fields.user = user;
    fields.group = cache_.Group(ServerGroupCache::ServerKey(e.RemoteName()));
    fields.kind = e.GetKind();
    ShareService::ClientSettings settings;
    Platform::Shares().GetClientSettings(settings);
    fields.domain = settings.domain;
    fields.controller = settings.controller;
    fields.clearText = settings.clearText;

    auto* dialog = new CDlgAdvancedConnect(fields, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    advanced_ = dialog;
    // Kept so that finishing writes the cache only when the user changed the group.
    const QString oldGroup = fields.group;
    connect(dialog, &CDlgAdvancedConnect::OkClicked, this, [this, dialog, index, oldGroup] {
        sequence_ = std::make_unique<Advanced>();
        sequence_->index = index;
        sequence_->fields = dialog->Fields();
        sequence_->oldGroup = oldGroup;
        StartAdvancedConnect(sequence_->fields);
    });
    connect(dialog, &CDlgAdvancedConnect::StopClicked, this, &CDlgShareFolder::OnStop);
    dialog->open();
}

// Step one. Unchanged settings go straight to the disconnects. A write error is shown and the
// connect goes on with the old settings. When the user declines the restart, the new settings stay
// written and the connect goes on without one; otherwise the redirector restarts first.
void CDlgShareFolder::StartAdvancedConnect(const AdvancedConnectFields& fields) {
    advanced_->SetRunning(true);
    ShareService::ClientSettings settings;
    Platform::Shares().GetClientSettings(settings);
    if (fields.domain == settings.domain && fields.controller == settings.controller &&
        fields.clearText == settings.clearText) {
        AdvancedConnectStep2();
        return;
    }
    settings.domain = fields.domain;
    settings.controller = fields.controller;
    settings.clearText = fields.clearText;
    if (const Error error = Platform::Shares().SetClientSettings(settings)) {
        ShowSystemError(error);
        AdvancedConnectStep2();
        return;
    }
    if (Platform::Ui().MessageBox(kDomainRestart, kProgramTitle, UiServices::Icon::Question,
                                  UiServices::Buttons::YesNo) != UiServices::Answer::Yes) {
        AdvancedConnectStep2();
        return;
    }
    RestartRedirector([this] { AdvancedConnectStep2(); });
}

// Step two, the forced disconnects. With closeExisting every entry connected on the same server is
// disconnected and remembered for reconnection; otherwise, or when none is connected there, only
// the entry itself. For example, entries 0 and 2 connected to the same server and index 2: both
// are disconnected and others becomes {0}.
void CDlgShareFolder::AdvancedConnectStep2() {
    if (!sequence_ || sequence_->index >= list_.Entries().size()) {
        AdvancedConnectFinish({}, {});
        return;
    }
    const size_t index = sequence_->index;
    Calls calls;
    if (sequence_->fields.closeExisting) {
        // Every connection to the server, so that it ends the sessions of the old login.
        const QString key = ServerGroupCache::ServerKey(list_.Entries()[index].RemoteName());
        for (size_t i : list_.ConnectedOn(key)) {
            calls.push_back(DisconnectCall(list_.Entries()[i].LocalName(), true));
            if (i != index) {
                sequence_->others.push_back(i);
            }
        }
    }
    if (calls.empty()) {
        calls.push_back(DisconnectCall(list_.Entries()[index].LocalName(), true));
    }
    Run(std::move(calls), [this](const Calls& made, const Results& results) {
        if (!sequence_) {
            return;
        }
        for (size_t i = 0; i < results.size(); ++i) {
            // Results are matched to entries by local name, as in the call, not by position in the
            // list.
            if (const std::optional<size_t> entry = list_.FindByLocal(made[i].local)) {
                list_.DisconnectDone(*entry, results[i]);
                UpdateRow(*entry);
            }
        }
        // A short result list means the runner was stopped.
        if (results.size() < made.size()) {  // stopped
            AdvancedConnectFinish({}, {});
            return;
        }
        // The wait applies only when existing connections were closed.
        sequence_->secondsLeft = sequence_->fields.closeExisting ? sequence_->fields.waitSeconds : 0;
        if (sequence_->secondsLeft > 0) {
            advanced_->ShowWaitSeconds(sequence_->secondsLeft);
            countdown_.start();
            UpdateEnabling();
        } else {
            AdvancedConnectStep3();
        }
    });
}

// The dialog shows the value after each tick. With waitSeconds 3 it shows 3, then 2, then 1, and
// the third tick reaches 0 and starts the connects, about three seconds after the disconnects.
void CDlgShareFolder::OnCountdown() {
    if (!sequence_) {
        countdown_.stop();
        return;
    }
    if (--sequence_->secondsLeft > 0) {
        if (advanced_) {
            advanced_->ShowWaitSeconds(sequence_->secondsLeft);
        }
        return;
    }
    countdown_.stop();
    AdvancedConnectStep3();
}

// Step three: the entry connects with the dialog's user, password and kind, and each remembered
// entry with the same credentials and its own kind.
void CDlgShareFolder::AdvancedConnectStep3() {
    if (!sequence_ || sequence_->index >= list_.Entries().size()) {
        AdvancedConnectFinish({}, {});
        return;
    }
    const AdvancedConnectFields& f = sequence_->fields;
    Calls calls{ConnectCall(list_.Entries()[sequence_->index], f.user, f.password, f.kind)};
    for (size_t i : sequence_->others) {
        const ShareEntry& e = list_.Entries()[i];
        calls.push_back(ConnectCall(e, f.user, f.password, e.GetKind()));
    }
    Run(std::move(calls), [this](const Calls& made, const Results& results) { AdvancedConnectFinish(made, results); });
}

void CDlgShareFolder::AdvancedConnectFinish(const Calls& calls, const Results& results) {
    // Taken out at once, so the sequence is over on every path and the password is wiped when this
    // function returns.
    std::unique_ptr<Advanced> sequence = std::move(sequence_);
    for (size_t i = 0; i < results.size(); ++i) {
        if (const std::optional<size_t> entry = list_.FindByLocal(calls[i].local)) {
            // Each result is recorded by local name and shown when it is an error.
            list_.ConnectDone(*entry, calls[i].kind, results[i]);
            UpdateRow(*entry);
        }
        if (results[i]) {
            ShowSystemError(results[i]);
        }
    }
    // Group and kind are applied whenever a sequence existed and its entry is still listed,
    // including after a stop or a failed connect.
    if (sequence && sequence->index < list_.Entries().size()) {
        const QString group = sequence->fields.group;
        const QString key = ServerGroupCache::ServerKey(list_.Entries()[sequence->index].RemoteName());
        // The cache is written only for a changed, non-empty group that it accepted; every row
        // refreshes, since each entry on that server shows the group.
        if (group != sequence->oldGroup && !group.isEmpty() && cache_.Set(key, group)) {
            cache_.Save();
            UpdateAllRows();
        }
        list_.Entry(sequence->index).SetKind(sequence->fields.kind);
        if (current_ == sequence->index) {
            kind_ = sequence->fields.kind;
        }
        UpdateRow(sequence->index);
        Save();
    }
    if (advanced_) {
        // The dialog finishes only when every call of a real sequence returned; otherwise it stops
        // running and stays open.
        if (sequence && results.size() == calls.size() && !calls.empty()) {
            advanced_->Finish();
        } else {
            advanced_->SetRunning(false);
        }
    }
    UpdateEnabling();
}

// ---- the list

void CDlgShareFolder::FillList() {
    // filling_ keeps OnRowChanged from taking the rebuild for a user's tap.
    filling_ = true;
    rows_->clear();
    for (size_t i = 0; i < list_.Entries().size(); ++i) {
        AddRow(i);
    }
    SortRows();
    filling_ = false;
    UpdateHeadings();
    if (list_.Entries().empty()) {
        current_.reset();
        ClearFields();
    } else {
        // The current entry stays selected while still in range; otherwise the first entry.
        SelectEntry(current_ && *current_ < list_.Entries().size() ? *current_ : 0);
    }
    UpdateEnabling();
}

void CDlgShareFolder::AddRow(size_t index) {
    auto* row = new QTreeWidgetItem;
    row->setData(kLocal, kEntryRole, qulonglong(index));
    rows_->addTopLevelItem(row);
    UpdateRow(index);
}

void CDlgShareFolder::UpdateRow(size_t index) {
    QTreeWidgetItem* row = RowOf(index);
    if (row == nullptr || index >= list_.Entries().size()) {
        return;
    }
    const ShareEntry& e = list_.Entries()[index];
    // The icon follows status and kind; the group column comes from the cache by the server key of
    // the remote name.
    row->setIcon(kLocal, ShareStatusIcon(e.GetStatus(), e.GetKind(), palette()));
    row->setText(kLocal, e.LocalName());
    row->setText(kRemote, e.RemoteName());
    row->setText(kGroup, cache_.Group(ServerGroupCache::ServerKey(e.RemoteName())));
}

void CDlgShareFolder::UpdateAllRows() {
    for (size_t i = 0; i < list_.Entries().size(); ++i) {
        UpdateRow(i);
    }
}

// A linear scan over the rows, matching the stored entry index.
QTreeWidgetItem* CDlgShareFolder::RowOf(size_t index) const {
    for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = rows_->topLevelItem(i);
        if (row->data(kLocal, kEntryRole).toULongLong() == index) {
            return row;
        }
    }
    return nullptr;
}

// Sets current_ and fills the fields without committing the old entry; callers commit first when
// that matters.
void CDlgShareFolder::SelectEntry(std::optional<size_t> index) {
    current_ = index;
    if (!index) {
        ClearFields();
        return;
    }
    // filling_ keeps the programmatic selection from reaching OnRowChanged.
    filling_ = true;
    if (QTreeWidgetItem* row = RowOf(*index)) {
        rows_->setCurrentItem(row);
        row->setSelected(true);
        rows_->scrollToItem(row);
    }
    filling_ = false;
    ShowEntry(*index);
}

void CDlgShareFolder::ShowEntry(size_t index) {
    const ShareEntry& e = list_.Entries()[index];
    local_->setText(e.LocalName());
    remote_->setCurrentText(e.RemoteName());
    // kind_ is the pending kind that Commit compares against the entry.
    kind_ = e.GetKind();
}

void CDlgShareFolder::ClearFields() {
    local_->clear();
    remote_->setCurrentText({});
    // With no entry the pending kind falls back to folder.
    kind_ = ShareEntry::Kind::Folder;
}

void CDlgShareFolder::OnRowChanged(QTreeWidgetItem* row, QTreeWidgetItem* previous) {
    if (filling_ || row == nullptr) {
        return;
    }
    const size_t index = size_t(row->data(kLocal, kEntryRole).toULongLong());
    if (current_ == index) {
        return;
    }
    // Puts the previous row back as current without a new round through this handler.
    auto back = [this, previous] {
        filling_ = true;
        rows_->setCurrentItem(previous);
        if (previous != nullptr) {
            rows_->scrollToItem(previous);
        }
        filling_ = false;
    };
    if (runner_.Busy() || !ValidateCurrent()) {
        back();
        return;
    }
    // The row shows selected at once; its fields come once the old entry took its own.
    Commit([this, index] {
        if (index < list_.Entries().size()) {
            SelectEntry(index);
        }
    });
}

void CDlgShareFolder::OnHeadingTap(int column) {
    if (column == sortColumn_) {
        // Tapping the sorted column flips the direction; another column keeps the direction in
        // force.
        sortDirection_ = -sortDirection_;
    } else {
        sortColumn_ = column;
    }
    SortRows();
    UpdateHeadings();
}

void CDlgShareFolder::SortRows() {
    if (sortColumn_ < 0 || rows_->topLevelItemCount() < 2) {
        return;
    }
    // All rows are taken out, sorted and put back under filling_, so no row change is reported in
    // between.
    filling_ = true;
    QList<QTreeWidgetItem*> taken;
    while (rows_->topLevelItemCount() > 0) {
        taken.append(rows_->takeTopLevelItem(0));
    }
    const auto entry = [](const QTreeWidgetItem* row) { return size_t(row->data(kLocal, kEntryRole).toULongLong()); };
    std::stable_sort(taken.begin(), taken.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        // Compare's sign times the direction: a negative product puts a first. The sort is stable,
        // so rows with equal keys keep their current order.
        return list_.Compare(sortColumn_, entry(a), entry(b), cache_) * sortDirection_ < 0;
    });
    rows_->addTopLevelItems(taken);
    filling_ = false;
    if (current_) {
        // Putting the rows back loses the current item; reselecting scrolls to it again.
        SelectEntry(current_);
    }
}

void CDlgShareFolder::UpdateHeadings() {
    static const char* const kTitles[] = {"Local", "Remote", "Group"};
    for (int column = kLocal; column <= kGroup; ++column) {
        // The sorted column gets "+" ascending or "-" descending, for example "-Remote".
        const QString mark = column == sortColumn_ ? (sortDirection_ > 0 ? "+" : "-") : "";
        if (column == kLocal) {
            // The local column's caption goes through SetColumnCaptionWithCount.
            SetColumnCaptionWithCount(*rows_->model(), mark + kTitles[column], column);
        } else {
            rows_->headerItem()->setText(column, mark + kTitles[column]);
        }
    }
}

void CDlgShareFolder::RemoveSortMark() {
    // The rows keep their order; only the heading stops claiming one.
    sortColumn_ = -1;
    UpdateHeadings();
}

void CDlgShareFolder::SizeColumns() {
    // A quarter, a half and a quarter of the viewport width, which counts as at least 120: 400
    // pixels give 100, 200 and 100.
    const int width = std::max(rows_->viewport()->width(), 120);
    SetListColumnWidths(*rows_, std::array{width / 4, width / 2, width / 4});
}

void CDlgShareFolder::UpdateEnabling() {
    const bool folder = folder_->isChecked();
    const bool rows = !list_.Entries().empty();
    const bool busy = Busy();
    // New needs only the folder on; the other controls also need at least one entry.
    new_->setEnabled(folder && !busy);
    for (QWidget* w :
         std::initializer_list<QWidget*>{browse_, remove_, disconnect_, advanced_button_, rows_, remote_, local_}) {
        w->setEnabled(folder && rows && !busy);
    }
    connect_->setText(runner_.Busy() ? kStop : kConnect);
    // Stays enabled while the runner works, as the Stop button.
    connect_->setEnabled(runner_.Busy() || (folder && rows && !busy));
    folder_->setEnabled(!busy);
}

void CDlgShareFolder::FillRemoteBox() {
    // The typed text survives the refill.
    const QString text = remote_->currentText();
    remote_->clear();
    for (const ShareEntry& e : list_.Entries()) {
        AddRemoteName(e.RemoteName());
    }
    remote_->setCurrentText(text);
}

void CDlgShareFolder::AddRemoteName(const QString& name) {
    // MatchFixedString compares without regard to case, so names differing only in case are added
    // once; the edit text is saved and put back around addItem.
    if (!name.isEmpty() && remote_->findText(name, Qt::MatchFixedString) < 0) {
        const QString text = remote_->currentText();
        remote_->addItem(name);
        remote_->setCurrentText(text);
    }
}

void CDlgShareFolder::Save() {
    // At every change, not only at exit: a session that ends without closing the window
    // keeps the list.
    if (const Error error = list_.Save()) {
        ShowSystemError(error);
    }
}
