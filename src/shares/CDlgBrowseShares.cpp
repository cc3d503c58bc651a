/*
 * The Browse Shares dialog: a path box with Go and Up, a list of the current location's rows, and
 * Refresh, Remove, OK and Cancel. GoTo is the way to every location. The top level is built at
 * once from ServerGroupCache; any other path is enumerated on worker_ and comes back through
 * OnListing, which shows the rows and then runs the continuation kept in then_. While busy_ holds,
 * the actions return early, the controls are disabled and Cancel reads Stop. rows_ holds the row
 * data, and each list item keeps only its index into rows_.
 */
#include "CDlgBrowseShares.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "CDlgPrintText.h"
#include "CDlgScanFileServer.h"
#include "ColumnCaption.h"
#include "DialogPlacement.h"
#include "Platform.h"
#include "ServerGroupCache.h"
#include "ShareIcons.h"
#include "ShareList.h"
#include "SharePath.h"
#include "Shell.h"
#include "UiServices.h"

namespace {

// Item data role that holds the row's index into rows_.
constexpr int kBrowseRowRole = Qt::UserRole;
// An enumeration waits on a server for up to the redirector's timeout; Stop does not.
constexpr int kBrowseStopGraceMs = 200;
const char kBrowseCancelText[] = "Cancel";
const char kBrowseStopText[] = "Stop";

QIcon BrowseServerIcon(const QStyle& style) {
    return QIcon::fromTheme("network-server", style.standardIcon(QStyle::SP_DriveNetIcon));
}

// The server icon with the warning sign in its corner: a share of it was found away.
QIcon BrowseUnreachableServerIcon(const QStyle& style) {
    QIcon icon;
    // Each size is drawn on its own so that the warning mark scales with the picture.
    for (const int size : {16, 32, 48}) {
        QPixmap picture = BrowseServerIcon(style).pixmap(size, size);
        QPainter painter(&picture);
        // The mark fills five eighths of the side in the bottom-right corner: at 32 pixels, a
        // 20-pixel mark is drawn at (12, 12).
        const int mark = size * 5 / 8;
        painter.drawPixmap(size - mark, size - mark,
                           style.standardIcon(QStyle::SP_MessageBoxWarning).pixmap(mark, mark));
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

QIcon BrowseRowIcon(BrowseRow::Icon icon, const QStyle& style, const QPalette& palette) {
    using Icon = BrowseRow::Icon;
    // A share the list already holds is drawn in full, one it does not dimmed.
    switch (icon) {
        case Icon::Container:
            return QIcon::fromTheme("network-workgroup", style.standardIcon(QStyle::SP_DirIcon));
        case Icon::Folder:
            return ShareStatusIcon(ShareEntry::StatusDisconnected, ShareEntry::Kind::Folder, palette);
        case Icon::FolderListed:
            return ShareStatusIcon(ShareEntry::StatusNew, ShareEntry::Kind::Folder, palette);
        case Icon::Printer:
            return ShareStatusIcon(ShareEntry::StatusDisconnected, ShareEntry::Kind::Printer, palette);
        case Icon::PrinterListed:
            return ShareStatusIcon(ShareEntry::StatusNew, ShareEntry::Kind::Printer, palette);
        case Icon::Server:
            return BrowseServerIcon(style);
        case Icon::ServerUnreachable:
            return BrowseUnreachableServerIcon(style);
    }
    return {};
}

}  // namespace

// Without a list argument, the process-wide ShareList is used.
CDlgBrowseShares::CDlgBrowseShares(ServerGroupCache& cache, const QStringList& history, QWidget* parent,
                                   const ShareList* list)
    : QDialog(parent),
      cache_(cache),
      list_(list ? *list : ShareList::Instance()),
      pathBox_(new QComboBox),
      go_(new QToolButton),
      up_(new QToolButton),
      view_(new QTreeWidget),
      refresh_(new QPushButton("Refresh")),
      remove_(new QPushButton("Remove")),
      ok_(new QPushButton("OK")),
      cancel_(new QPushButton(kBrowseCancelText)) {
    setWindowTitle("Browse Shares");
    pathBox_->setObjectName("path");
    pathBox_->setEditable(true);
    // Typed paths are never added to the choices.
    pathBox_->setInsertPolicy(QComboBox::NoInsert);
    pathBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pathBox_->setMinimumContentsLength(8);
    pathBox_->setAccessibleName("Path");
    go_->setObjectName("go");
    go_->setIcon(QIcon::fromTheme("go-jump", style()->standardIcon(QStyle::SP_ArrowRight)));
    go_->setToolTip("Go");
    go_->setAccessibleName("Go");
    up_->setObjectName("up");
    up_->setIcon(QIcon::fromTheme("go-up", style()->standardIcon(QStyle::SP_ArrowUp)));
    up_->setToolTip("Up");
    up_->setAccessibleName("Up");
    view_->setObjectName("list");
    view_->setRootIsDecorated(false);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->header()->setSectionsClickable(true);
    view_->header()->setStretchLastSection(false);
    refresh_->setObjectName("refresh");
    remove_->setObjectName("remove");
    ok_->setObjectName("ok");
    cancel_->setObjectName("cancel");
    // Enter in the path box goes there; elsewhere it is OK.
    for (QPushButton* b : {refresh_, remove_, cancel_}) {
        b->setAutoDefault(false);
    }
    ok_->setDefault(true);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathBox_, 1);
    pathRow->addWidget(go_);
    pathRow->addWidget(up_);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {refresh_, remove_, ok_, cancel_}) {
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);

    connect(go_, &QToolButton::clicked, this, &CDlgBrowseShares::OnGo);
    connect(up_, &QToolButton::clicked, this, &CDlgBrowseShares::OnUp);
    // A choice from the list goes there once it stands in the box.
    connect(pathBox_, &QComboBox::activated, this, [this](int index) {
        pathBox_->setEditText(pathBox_->itemText(index));
        OnGo();
    });
    // Return in the box's line edit is caught by eventFilter, which runs OnGo.
    pathBox_->lineEdit()->installEventFilter(this);
    connect(refresh_, &QPushButton::clicked, this, &CDlgBrowseShares::OnRefresh);
    connect(remove_, &QPushButton::clicked, this, &CDlgBrowseShares::OnRemove);
    connect(ok_, &QPushButton::clicked, this, &CDlgBrowseShares::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &CDlgBrowseShares::reject);
    connect(view_, &QTreeWidget::itemDoubleClicked, this, &CDlgBrowseShares::OnDoubleTap);
    connect(view_->header(), &QHeaderView::sectionClicked, this, &CDlgBrowseShares::OnHeadingTap);

    view_->setColumnCount(1);
    view_->setHeaderLabels({"Name"});
    UpdateHeading();
    // The opening size is 48 average characters by 24 lines.
    InitPageDialog(this, QSize(fontMetrics().averageCharWidth() * 48, fontMetrics().height() * 24));

    // Every server named in the history is added to the cache before the top level is listed.
    for (const QString& path : history) {
        BrowseShares::NoteServer(cache_, path);
    }
    pathBox_->addItems(BrowseShares::PathChoices(history));
    // The box starts empty, and ShowRows fills it with the location that is reached.
    pathBox_->setEditText({});
    const QString first = history.isEmpty() ? QString() : BrowseShares::Parent(history.front());
    // Opens at the parent of the first history path, or one level further up when that enumeration
    // fails: \\srv\share\dir tries \\srv\share, then \\srv. With no history and no servers the top
    // level is tried twice and the list stays empty.
    GoTo(first, [this, first](bool reached) {
        if (!reached) {
            GoTo(BrowseShares::Parent(first));
        }
    });
    UpdateEnabling();
}

CDlgBrowseShares::~CDlgBrowseShares() {
    // Waits at most kBrowseStopGraceMs for the worker, then clears busy_ so that the wait cursor
    // is restored.
    worker_.Stop(kBrowseStopGraceMs);
    EndListing();
}

// ---- going somewhere

void CDlgBrowseShares::GoTo(const QString& path, Then then) {
    // The top level needs no worker. It is built synchronously and shown only when it has rows,
    // and then is told whether it was.
    const QString location = BrowseShares::Location(path);
    if (location.isEmpty()) {
        std::vector<BrowseRow> rows = BrowseShares::TopLevelRows(cache_, list_);
        const bool reached = !rows.empty();
        if (reached) {
            ShowRows(location, std::move(rows));
        }
        if (then) {
            then(reached);
        }
        return;
    }
    // While an enumeration runs, a further GoTo is dropped without calling its then.
    if (busy_) {
        return;
    }
    // The body keeps its own copy of the path: a dialog closed meanwhile abandons it.
    busy_ = worker_.Start(
        [location](WorkerRun& run) {
            auto listing = std::make_unique<Listing>();
            listing->path = location;
            // Enumerate fills resources and returns an Error that tests true on failure. The
            // Listing carries the requested path back to OnListing.
            listing->error = Platform::Shares().Enumerate(location, listing->resources);
            run.Post(&CDlgBrowseShares::OnListing, std::move(listing));
        },
        this, false, WorkerThread::Priority::Normal);
    // If the worker could not start, then is told false at once.
    if (!busy_) {
        if (then) {
            then(false);
        }
        return;
    }
    // then_ is kept only while an enumeration is running; OnListing or reject consumes it.
    then_ = std::move(then);
    Platform::Ui().SetWaitCursor(true);
    UpdateEnabling();
}

void CDlgBrowseShares::OnListing(std::unique_ptr<Listing> listing) {
    // busy_ is already false when reject stopped this enumeration, so a late answer is dropped.
    if (!busy_) {
        return;
    }
    EndListing();
    // then_ is moved out before running because then may call GoTo, which sets then_ again.
    Then then = std::move(then_);
    then_ = {};
    const bool reached = !listing->error;
    if (reached) {
        // A server reached by a typed path becomes a top-level row from now on.
        BrowseShares::NoteServer(cache_, listing->path);
        ShowRows(listing->path, BrowseShares::NetworkRows(listing->resources, list_));
    } else {
        // On failure the rows already shown are left as they were.
        ShowSystemError(listing->error, listing->path + " ");
    }
    UpdateEnabling();
    if (then) {
        then(reached);
    }
}

void CDlgBrowseShares::EndListing() {
    if (busy_) {
        busy_ = false;
        Platform::Ui().SetWaitCursor(false);
    }
}

void CDlgBrowseShares::reject() {
    // While busy, Cancel (labelled Stop) abandons the enumeration and its continuation instead of
    // closing, and the previous location stays in view.
    if (busy_) {
        // The enumeration under way ends by itself, unseen.
        worker_.Stop(kBrowseStopGraceMs);
        EndListing();
        then_ = {};
        UpdateEnabling();
        return;
    }
    QDialog::reject();
}

void CDlgBrowseShares::ShowRows(const QString& path, std::vector<BrowseRow> rows) {
    location_ = path;
    rows_ = std::move(rows);
    // A new location starts unsorted, in the order delivered or in the cache's order.
    sortColumn_ = -1;
    view_->clear();
    const bool top = path.isEmpty();
    // Only the top level has a Group column.
    view_->setColumnCount(top ? 2 : 1);
    view_->setHeaderLabels(top ? QStringList{"Name", "Group"} : QStringList{"Name"});
    for (size_t i = 0; i < rows_.size(); ++i) {
        AddRow(i);
    }
    pathBox_->setEditText(path);
    if (view_->topLevelItemCount() > 0) {
        view_->setCurrentItem(view_->topLevelItem(0));
    }
    UpdateHeading();
    SizeColumns();
    UpdateEnabling();
}

void CDlgBrowseShares::AddRow(size_t index) {
    const BrowseRow& r = rows_[index];
    auto* item = new QTreeWidgetItem(view_);
    item->setIcon(0, BrowseRowIcon(r.icon, *style(), palette()));
    item->setText(0, r.name);
    if (location_.isEmpty()) {
        item->setText(1, r.group);
    }
    // An index, not a pointer, links the item to rows_, so sorting the items never touches rows_.
    item->setData(0, kBrowseRowRole, qulonglong(index));
}

const BrowseRow* CDlgBrowseShares::Selected() const {
    const QList<QTreeWidgetItem*> selected = view_->selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.front();
    if (item == nullptr) {
        return nullptr;
    }
    const size_t index = size_t(item->data(0, kBrowseRowRole).toULongLong());
    // An index out of range yields no selection rather than a bad row.
    return index < rows_.size() ? &rows_[index] : nullptr;
}

// ---- the actions

void CDlgBrowseShares::OnGo() {
    if (busy_) {
        return;
    }
    const BrowseRow* selected = Selected();
    const QString s = selected ? selected->name : QString();
    const QString t = pathBox_->currentText();
    // A selected share is opened rather than gone to when the box is empty or holds a prefix of
    // its name at least three characters long. For example, box \\srv with row \\srv\docs opens
    // the share; any other text is taken as a place to go to.
    if (selected && BrowseShares::IsSharePath(s) &&
        (t.isEmpty() || (t.size() >= 3 && s.startsWith(t, Qt::CaseInsensitive)))) {
        Open(*selected);
        return;
    }
    // With an empty box the selected row's name is used; with neither, the top level.
    GoTo(t.isEmpty() ? s : t);
}

void CDlgBrowseShares::Open(const BrowseRow& row) {
    // A printer gets the modal print text dialog instead of a file manager.
    if (row.IsPrinter()) {
        CDlgPrintText dialog(row.name, this);
        dialog.exec();
        return;
    }
    // A share the list holds connected is opened where its files already are.
    for (const ShareEntry& e : list_.Entries()) {
        if (e.GetStatus() == ShareEntry::StatusConnected &&
            e.RemoteName().compare(row.name, Qt::CaseInsensitive) == 0) {
            // The local name is taken relative to the platform's network folder.
            Platform::Desktop().OpenFolder(QDir(Platform::Shares().NetworkFolder()).filePath(e.LocalName()));
            return;
        }
    }
    Platform::Desktop().OpenDocument(BrowseShares::SmbUrl(row.name));
}

void CDlgBrowseShares::OnUp() {
    if (busy_) {
        return;
    }
    const QString t = pathBox_->currentText();
    const BrowseRow* selected = Selected();
    // The box's text is the start point, and the selected row stands in only when the box is
    // empty: \\srv\share goes to \\srv, and \\srv goes to the top level.
    GoTo(BrowseShares::Parent(t.isEmpty() && selected ? selected->name : t));
}

void CDlgBrowseShares::OnRefresh() {
    if (busy_) {
        return;
    }
    // Refresh acts on the selected row's location, so the first row is selected when none is.
    if (Selected() == nullptr && view_->topLevelItemCount() > 0) {
        view_->setCurrentItem(view_->topLevelItem(0));
    }
    // The location that holds the selected row; without rows, the one shown.
    const BrowseRow* selected = Selected();
    const QString holder = selected ? BrowseShares::Parent(selected->name) : location_;
    // A top-level row has the top level as its parent, so Refresh there scans for file servers;
    // with a share such as \\srv\x selected, \\srv is enumerated again.
    if (BrowseShares::Location(holder).isEmpty()) {
        ScanFileServers();
    } else {
        GoTo(holder);
    }
}

void CDlgBrowseShares::ScanFileServers() {
    CDlgScanFileServer scan(cache_, this);
    if (scan.exec() != QDialog::Accepted) {
        return;
    }
    const QString server = scan.ChosenServer();
    // The top level is rebuilt first so that it shows the cache after the scan. Its continuation
    // then goes into the chosen server, whether or not the top level had rows.
    GoTo({}, [this, server](bool) {
        if (!server.isEmpty()) {
            GoTo(server);
        }
    });
}

void CDlgBrowseShares::OnRemove() {
    const BrowseRow* selected = Selected();
    // Remove works only on a server row at the top level.
    if (busy_ || !location_.isEmpty() || selected == nullptr) {
        return;
    }
    const QString name = selected->name;
    // The server leaves the cache, which is saved at once; a save error is reported, but the row
    // still goes.
    cache_.Remove(name);
    if (const Error error = cache_.Save()) {
        ShowSystemError(error);
    }
    // These are cleared before GoTo because a top level with no servers left shows nothing and
    // would otherwise leave the removed row in sight.
    rows_.clear();
    view_->clear();
    UpdateHeading();
    GoTo(BrowseShares::Parent(name));
}

void CDlgBrowseShares::OnDoubleTap(QTreeWidgetItem* item) {
    if (busy_ || item == nullptr) {
        return;
    }
    view_->setCurrentItem(item);
    const BrowseRow* row = Selected();
    // Workgroups and servers are entered; shares are chosen as by OK.
    if (row && row->IsContainer()) {
        GoTo(row->name);
    } else {
        OnOk();
    }
}

void CDlgBrowseShares::OnOk() {
    if (busy_) {
        return;
    }
    const BrowseRow* selected = Selected();
    // When IsServerPath holds for the selected name, OK acts as Go instead of closing.
    if (selected && IsServerPath(selected->name)) {
        OnGo();
        return;
    }
    // With no selection the dialog accepts with an empty path and the folder kind.
    path_ = selected ? selected->name : QString();
    kind_ = selected ? selected->Kind() : ShareService::Kind::Folder;
    // history_ becomes the names of every row shown, in the view's order.
    history_.clear();
    for (int i = 0; i < view_->topLevelItemCount(); ++i) {
        history_.append(view_->topLevelItem(i)->text(0));
    }
    accept();
}

void CDlgBrowseShares::OnHeadingTap(int column) {
    // Tapping the sorted column flips the direction; another column becomes the key and keeps the
    // current direction.
    if (column == sortColumn_) {
        sortDirection_ = -sortDirection_;
    } else {
        sortColumn_ = column;
    }
    SortRows();
    UpdateHeading();
}

void CDlgBrowseShares::SortRows() {
    if (sortColumn_ < 0) {
        return;
    }
    // The selection is remembered by name because taking the items out loses it.
    const BrowseRow* selected = Selected();
    const QString selectedName = selected ? selected->name : QString();
    QList<QTreeWidgetItem*> taken;
    while (view_->topLevelItemCount() > 0) {
        taken.append(view_->takeTopLevelItem(0));
    }
    const auto row = [this](const QTreeWidgetItem* item) -> const BrowseRow& {
        return rows_[size_t(item->data(0, kBrowseRowRole).toULongLong())];
    };
    std::stable_sort(taken.begin(), taken.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        // Group sorts by group and then by name, Name by name only, both ignoring case. The sign
        // of sortDirection_ reverses the result, and stable_sort keeps the delivered order among
        // equal names.
        int order = 0;
        if (sortColumn_ == 1) {
            order = row(a).group.compare(row(b).group, Qt::CaseInsensitive);
        }
        if (order == 0) {
            order = row(a).name.compare(row(b).name, Qt::CaseInsensitive);
        }
        return order * sortDirection_ < 0;
    });
    view_->addTopLevelItems(taken);
    for (QTreeWidgetItem* item : taken) {
        if (!selectedName.isEmpty() && row(item).name == selectedName) {
            view_->setCurrentItem(item);
        }
    }
}

void CDlgBrowseShares::UpdateHeading() {
    const int columns = view_->columnCount();
    static const char* const kTitles[] = {"Name", "Group"};
    for (int column = 0; column < columns && column < 2; ++column) {
        // The sorted column's caption gains + when ascending or - when descending, for example
        // +Name.
        const QString mark = column == sortColumn_ ? (sortDirection_ > 0 ? "+" : "-") : "";
        if (column == 0) {
            SetColumnCaptionWithCount(*view_->model(), mark + kTitles[column], column);
        } else {
            view_->headerItem()->setText(column, mark + kTitles[column]);
        }
    }
}

void CDlgBrowseShares::SizeColumns() {
    // The width less 15, but never below 60. Two columns split it 3:2, so a view 415 wide gives
    // 240 and 160.
    const int width = std::max(view_->width() - 15, 60);
    if (view_->columnCount() == 2) {
        SetListColumnWidths(*view_, std::array{width * 3 / 5, width * 2 / 5});
    } else {
        SetListColumnWidths(*view_, std::array{width});
    }
}

void CDlgBrowseShares::UpdateEnabling() {
    for (QWidget* w : std::initializer_list<QWidget*>{pathBox_, go_, up_, view_, refresh_, ok_}) {
        w->setEnabled(!busy_);
    }
    // Remove needs the top level with at least one row.
    remove_->setEnabled(!busy_ && location_.isEmpty() && !rows_.empty());
    // The caption matches what reject does in each state.
    cancel_->setText(busy_ ? kBrowseStopText : kBrowseCancelText);
}

void CDlgBrowseShares::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Column widths follow the view's new width.
    SizeColumns();
}

bool CDlgBrowseShares::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pathBox_->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter runs Go and is consumed, so that neither the line edit nor the dialog's
        // default button acts on it as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnGo();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
