/*
 * The Wake on LAN page: a list of saved computers above a form with the selected computer's
 * fields, plus the Wake Up, Save and Remove buttons. rows_ mirrors list_, with rows keyed by MAC
 * and host, and FillList rebuilds it whenever the hub reports kWolListChanged. Wake Up saves the
 * form first, then hands the selected entries to runner_. Its Waking signal fills the form for
 * each computer, and its Finished signal restores the button text. Sound, retry and delay come
 * from WolSettings at construction and are written back in the destructor.
 */
#include "CDlgWakeOnLan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "ColumnCaption.h"
#include "CommandId.h"
#include "Error.h"
#include "EventHub.h"
#include "MagicPacket.h"
#include "PageMessage.h"
#include "UiServices.h"
#include "WolList.h"
#include "WolSettings.h"
#include "WolText.h"

namespace {

using WolText::kHost;
using WolText::kMac;
using WolText::kName;

constexpr int kMaxMacLength = 18;
const char kWakeUp[] = "Wake Up";
const char kStop[] = "Stop";
// "Remove" leaves this port in the emptied fields.
constexpr int kClearedPort = 1;

QLineEdit* NumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // The validator admits only digits, an empty text included; ReadNumber later rejects the empty
    // text because toInt fails on it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    // Five digits at most: the text fields get the rest of a narrow screen.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("000000") + 12);
    return edit;
}

void Refuse(QLineEdit* field, const QString& text) {
    PageMessage(text, UiServices::Icon::Warning);
    field->setFocus();
    // Focusing the field and selecting its text lets the user retype the refused value at once.
    field->selectAll();
}

// The number in the field when it lies in low..high, else the user is told.
bool ReadNumber(QLineEdit* field, int low, int high, int& value) {
    bool ok = false;
    // toInt fails on empty or non-numeric text, and ok catches that before the range check.
    value = field->text().trimmed().toInt(&ok);
    if (!ok || value < low || value > high) {
        Refuse(field, QString("Please enter an integer between %1 and %2.").arg(low).arg(high));
        return false;
    }
    return true;
}

}  // namespace

CDlgWakeOnLan::CDlgWakeOnLan(ToolPageTable& table, EventHub& hub, QWidget* parent, WolList* list)
    : ToolPage(table, hub, kCmdWakeOnLan, "Wake on LAN", parent),
      list_(list ? *list : WolList::Instance()),
      rows_(new QTreeWidget(Client())),
      name_(new QLineEdit(Client())),
      mac_(new QLineEdit(Client())),
      host_(new QLineEdit(Client())),
      mask_(new QLineEdit(Client())),
      port_(NumberEdit(Client())),
      option_(new QComboBox(Client())),
      sound_(new QCheckBox("Sound", Client())),
      retry_(NumberEdit(Client())),
      delay_(NumberEdit(Client())),
      wake_(new QPushButton(kWakeUp, Client())) {
    rows_->setObjectName("list");
    name_->setObjectName("name");
    mac_->setObjectName("mac");
    host_->setObjectName("host");
    mask_->setObjectName("mask");
    port_->setObjectName("port");
    option_->setObjectName("option");
    sound_->setObjectName("sound");
    retry_->setObjectName("retry");
    delay_->setObjectName("delay");
    wake_->setObjectName("wake");
    mac_->setMaxLength(kMaxMacLength);
    rows_->setRootIsDecorated(false);
    rows_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The headers follow the column indexes kName, kHost and kMac, which AddRow, RowOf and the row
    // lookups read back by index.
    rows_->setHeaderLabels({WolText::Heading(kName), WolText::Heading(kHost), WolText::Heading(kMac)});
    rows_->header()->setSectionsClickable(false);
    rows_->header()->setStretchLastSection(false);
    option_->addItems(WolText::OptionNames());

    // Labels on the left, fields on the right, one row each but mask and port, so that
    // the page also fits a handheld's narrow screen.
    auto* form = new QGridLayout;
    int rowCount = 0;
    auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, Client());
        l->setBuddy(buddy);  // with a buddy, "&&" shows as one ampersand
        return l;
    };
    auto row = [&](const QString& text, QWidget* buddy, std::initializer_list<QWidget*> fields) {
        // Each call takes the next grid row; the buddy field gets stretch 1 so it takes the width,
        // while companions such as port_ beside mask_ keep their size.
        const int at = rowCount++;
        form->addWidget(label(text, buddy), at, 0);
        auto* line = new QHBoxLayout;
        for (QWidget* w : fields) {
            line->addWidget(w, w == buddy ? 1 : 0);
        }
        form->addLayout(line, at, 1);
        return line;
    };
    row("Computer Name:", name_, {name_});
    row("MAC address:", mac_, {mac_});
    row("Host name/IP:", host_, {host_});
    row("Mask && UDP Port:", mask_, {mask_, port_});
    row("Send option:", option_, {option_});
    // The Sound box takes a row of its own in the field column, with no label.
    form->addWidget(sound_, rowCount++, 1);
    // The stretch keeps the narrow number field at the left instead of letting the row spread it.
    row("Retry Times:", retry_, {retry_})->addStretch(1);
    row("Delay (ms):", delay_, {delay_})->addStretch(1);

    auto* save = new QPushButton("Save", Client());
    auto* remove = new QPushButton("Remove", Client());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(wake_);
    buttons->addWidget(save);
    buttons->addWidget(remove);

    auto* layout = new QVBoxLayout(Client());
    layout->addWidget(rows_, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // One button serves both actions: its text reads Stop while runner_ is busy, and a click stops
    // or starts to match.
    connect(wake_, &QPushButton::clicked, this, [this] { runner_.Busy() ? OnStop() : OnWakeUp(); });
    connect(save, &QPushButton::clicked, this, &CDlgWakeOnLan::OnSave);
    connect(remove, &QPushButton::clicked, this, &CDlgWakeOnLan::OnRemove);
    // A double click wakes the selection after the same checks and save as the button.
    connect(rows_, &QTreeWidget::itemDoubleClicked, this, &CDlgWakeOnLan::OnWakeUp);
    connect(rows_, &QTreeWidget::itemClicked, this, &CDlgWakeOnLan::ShowRow);
    // Keyboard moves change the current item without a click, so both signals fill the form.
    connect(rows_, &QTreeWidget::currentItemChanged, this, &CDlgWakeOnLan::ShowRow);
    connect(option_, &QComboBox::currentIndexChanged, this, &CDlgWakeOnLan::OnOptionChanged);
    // The fields show each computer while its packets go out.
    connect(&runner_, &WolRunner::Waking, this, &CDlgWakeOnLan::ShowEntry);
    connect(&runner_, &WolRunner::Finished, this, &CDlgWakeOnLan::OnWakeUpFinished);

    port_->setText(QString::number(WolSettings::kDefaultPort));
    // Internet is the default send option, and the mask can be edited only for other options, as
    // in OnOptionChanged.
    option_->setCurrentIndex(WolEntry::kInternet);
    mask_->setEnabled(false);
    sound_->setChecked(WolSettings::WoLPlaySound.Get() != 0);
    retry_->setText(QString::number(WolSettings::WoLRetry.Get()));
    delay_->setText(QString::number(WolSettings::WoLDelay.Get()));

    // Sized now for the empty list, then again by FillList and when the page is first shown.
    SizeColumns();
    FillList();
    // Subscribed after FillList, so later changes to the list rebuild the rows through OnHubEvent.
    hub.Subscribe(HubEvent::kWolListChanged, this);
}

CDlgWakeOnLan::~CDlgWakeOnLan() {
    // Matches the Subscribe in the constructor, before the settings are written back.
    Hub().Unsubscribe(HubEvent::kWolListChanged, this);
    WolSettings::WoLPlaySound.Set(sound_->isChecked() ? 1 : 0);
    // A field the user left out of range keeps the value stored before.
    bool ok = false;
    if (const int retry = retry_->text().toInt(&ok); ok && retry <= WolSettings::kMaxRetry) {
        WolSettings::WoLRetry.Set(uint32_t(retry));
    }
    if (const int delay = delay_->text().toInt(&ok); ok && delay <= WolSettings::kMaxDelayMs) {
        WolSettings::WoLDelay.Set(uint32_t(delay));
    }
}

bool CDlgWakeOnLan::OnHubEvent(const HubEvent& event) {
    if (event.type == HubEvent::kWolListChanged) {
        FillList();
    }
    // Returns true for every hub event, kWolListChanged or not.
    return true;
}

void CDlgWakeOnLan::OnPageShown(bool shown) {
    // Before the page was first shown its list had no real width to share out.
    if (shown && !sized_) {
        sized_ = true;
        SizeColumns();
    }
}

bool CDlgWakeOnLan::ReadFields(Fields& f) {
    f.name = name_->text();
    f.mac = mac_->text();
    f.host = host_->text();
    f.mask = mask_->text();
    f.option = option_->currentIndex();
    f.sound = sound_->isChecked();
    // The && chain stops at the first bad number, so only one field is refused and focused at a
    // time; the text fields are read regardless.
    return ReadNumber(port_, 0, 65535, f.port) && ReadNumber(retry_, 0, WolSettings::kMaxRetry, f.retry) &&
           ReadNumber(delay_, 0, WolSettings::kMaxDelayMs, f.delay);
}

bool CDlgWakeOnLan::CheckMac(const Fields& f) {
    // An empty MAC is no mistake: Save then does nothing and Wake Up wakes the rows.
    if (!f.mac.isEmpty() && !IsWolMac(f.mac)) {
        Refuse(mac_, "Please enter a valid MAC address.");
        return false;
    }
    return true;
}

bool CDlgWakeOnLan::SaveFields(const Fields& f) {
    Error saveError;
    // An empty MAC returns before the list is touched, so Save then does nothing. saveError can be
    // set even when AddOrUpdate succeeds, and it is shown only in that case.
    if (f.mac.isEmpty() || !list_.AddOrUpdate(f.name, f.mac, f.host, f.mask, f.port, f.option, true, &saveError)) {
        return false;
    }
    if (saveError) {
        ShowSystemError(saveError);
    }
    // The list keeps the texts as a line of its file can hold them.
    const std::optional<WolEntry> entry = list_.Find(WolEntry::FieldText(f.mac, WolEntry::kFieldWidth),
                                                     WolEntry::FieldText(f.host, WolEntry::kFieldWidth));
    // The entry is looked up with the shortened texts, so the row matches what the list stored
    // rather than what was typed.
    if (!entry) {
        return false;
    }
    // An existing row only gets its name updated, and the list is sorted again because the name is
    // the sort key.
    QTreeWidgetItem* row = RowOf(entry->mac, entry->host);
    if (row) {
        row->setText(kName, entry->name);
        rows_->sortItems(kName, Qt::AscendingOrder);
    } else {
        AddRow(*entry);
        // AddRow returns nothing, so the new item is found again by MAC and host.
        row = RowOf(entry->mac, entry->host);
    }
    // SelectRow adds to the selection, so a save keeps the rows chosen earlier.
    SelectRow(row);
    UpdateCaption();
    return true;
}

void CDlgWakeOnLan::OnSave() {
    Fields f;
    if (ReadFields(f) && CheckMac(f)) {
        SaveFields(f);
    }
}

void CDlgWakeOnLan::OnRemove() {
    Fields f;
    // The fields are only validated here: the rows removed are the selected ones, not the computer
    // in the form.
    if (!ReadFields(f)) {
        return;
    }
    Error saveError;
    // The selection is read again after each delete, so no deleted item is touched twice.
    for (QList<QTreeWidgetItem*> selected = SelectedRows(); !selected.isEmpty(); selected = SelectedRows()) {
        const QString mac = selected.first()->text(kMac);
        const QString host = selected.first()->text(kHost);
        delete selected.first();
        // Only the last error is kept, and each row is still removed from the list after an
        // earlier save failed.
        if (Error error = list_.Remove(mac, host)) {
            saveError = error;
        }
    }
    // Once, whatever the number of rows: every save failed for the same reason.
    if (saveError) {
        ShowSystemError(saveError);
    }
    // After clearing, the first list entry, if any, is shown and selected, so the form stays
    // filled while entries remain.
    ClearFields();
    if (!list_.Entries().empty()) {
        rows_->clearSelection();
        const WolEntry first = list_.Entries().front();
        ShowEntry(first);
        SelectRow(RowOf(first.mac, first.host));
    }
    UpdateCaption();
}

void CDlgWakeOnLan::OnWakeUp() {
    Fields f;
    // Nothing starts while a run is busy, and the form must pass the same checks as Save.
    if (runner_.Busy() || !ReadFields(f) || !CheckMac(f)) {
        return;
    }
    // Saving first puts the computer in the form into the list and selects it, so it is among the
    // rows woken. The result is ignored: with an empty MAC, only the rows already selected are
    // woken.
    SaveFields(f);
    std::vector<WolEntry> chosen;
    for (QTreeWidgetItem* row : SelectedRows()) {
        // Rows whose entry has left the list are skipped.
        if (std::optional<WolEntry> entry = list_.Find(row->text(kMac), row->text(kHost))) {
            chosen.push_back(*entry);
        }
    }
    // The button reads Stop until runner_ emits Finished.
    wake_->setText(kStop);
    // The runner gets copies of the entries, so changes to the list during the run do not affect
    // it.
    runner_.Start(std::move(chosen), f.retry, f.delay, f.sound);
}

void CDlgWakeOnLan::OnStop() {
    runner_.Stop();
}

void CDlgWakeOnLan::OnWakeUpFinished() {
    wake_->setText(kWakeUp);
}

void CDlgWakeOnLan::FillList() {
    rows_->clear();
    for (const WolEntry& e : list_.Entries()) {
        // Entries without a MAC get no row, although the list still holds them.
        if (!e.mac.isEmpty()) {
            AddRow(e);
        }
    }
    UpdateCaption();
    if (!list_.Entries().empty()) {
        const WolEntry first = list_.Entries().front();
        ShowEntry(first);
        SelectRow(RowOf(first.mac, first.host));
        // Columns are sized only when the list has entries; an empty list keeps the earlier
        // widths.
        SizeColumns();
    }
}

void CDlgWakeOnLan::ShowEntry(const WolEntry& e) {
    name_->setText(e.name);
    mac_->setText(e.mac);
    host_->setText(e.host);
    mask_->setText(e.mask);
    port_->setText(QString::number(e.port));
    // The option is taken from the entry rather than stored as an index: a local-network entry
    // gets kLocalNetwork and a mask that can be edited.
    option_->setCurrentIndex(e.IsLocalNetwork() ? WolEntry::kLocalNetwork : WolEntry::kInternet);
    mask_->setEnabled(e.IsLocalNetwork());
}

void CDlgWakeOnLan::ShowRow(QTreeWidgetItem* row) {
    if (row == nullptr) {
        return;
    }
    // The row's texts serve as keys: the form shows the list's entry, not the row's cells.
    if (std::optional<WolEntry> entry = list_.Find(row->text(kMac), row->text(kHost))) {
        ShowEntry(*entry);
    }
}

void CDlgWakeOnLan::ClearFields() {
    name_->clear();
    mac_->clear();
    host_->clear();
    mask_->clear();
    port_->setText(QString::number(kClearedPort));
    option_->setCurrentIndex(WolEntry::kInternet);
    mask_->setEnabled(false);
}

void CDlgWakeOnLan::AddRow(const WolEntry& e) {
    // The texts go in name, host, MAC order, matching the kName, kHost and kMac columns.
    rows_->addTopLevelItem(new QTreeWidgetItem(QStringList{e.name, e.host, e.mac}));
    // The list keeps its rows in ascending order of their names.
    rows_->sortItems(kName, Qt::AscendingOrder);
}

QTreeWidgetItem* CDlgWakeOnLan::RowOf(const QString& mac, const QString& host) const {
    for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = rows_->topLevelItem(i);
        // The MAC comparison ignores case, but the host must match exactly.
        if (row->text(kMac).compare(mac, Qt::CaseInsensitive) == 0 && row->text(kHost) == host) {
            return row;
        }
    }
    return nullptr;
}

QList<QTreeWidgetItem*> CDlgWakeOnLan::SelectedRows() const {
    QList<QTreeWidgetItem*> selected;
    for (int i = 0; i < rows_->topLevelItemCount(); ++i) {
        // Walking the top-level items in order gives the selection in the list's shown order.
        if (rows_->topLevelItem(i)->isSelected()) {
            selected.append(rows_->topLevelItem(i));
        }
    }
    return selected;
}

void CDlgWakeOnLan::SelectRow(QTreeWidgetItem* row) {
    if (row == nullptr) {
        return;
    }
    // Adds to the selection: rows the user chose stay chosen for "Wake Up".
    row->setSelected(true);
    rows_->scrollToItem(row);
}

void CDlgWakeOnLan::UpdateCaption() {
    // Called after every change to the rows, so the heading stays in step with them.
    SetColumnCaptionWithCount(*rows_->model(), WolText::Heading(kName), kName);
}

void CDlgWakeOnLan::SizeColumns() {
    const int width = rows_->viewport()->width();
    if (rows_->topLevelItemCount() == 0) {
        // An empty list splits the width 2:1:2. For example, a 310-pixel viewport gives a share of
        // 300, then 120, 60 and 120; a viewport narrower than 10 gives a share of 0.
        const int share = std::max(width - 10, 0);
        rows_->setColumnWidth(kName, share * 2 / 5);
        rows_->setColumnWidth(kHost, share / 5);
        rows_->setColumnWidth(kMac, share * 2 / 5);
        return;
    }
    // With rows, the name column gets a third of the width, and host and MAC fit their longest
    // text.
    rows_->setColumnWidth(kName, width / 3);
    rows_->resizeColumnToContents(kHost);
    rows_->resizeColumnToContents(kMac);
}

void CDlgWakeOnLan::OnOptionChanged(int index) {
    // The mask can be edited for every option except Internet.
    mask_->setEnabled(index != WolEntry::kInternet);
}
