/*
 * Builds the Route Edit page's widgets and ties them to a RouteEditEngine for reading and a
 * RouteEditRunner for changes. Refresh reads the table through the engine and fills the tree in
 * one insertion. Making a row current, or clicking it, copies its columns back into the fields.
 * Add and Change go through SendFields, which runs the checks on this thread and only then hands a
 * request to the runner; Remove sends the selected row's destination. While the runner works,
 * sending_ holds the wait cursor and the buttons are disabled, and OnSent undoes both before
 * showing the outcome.
 */
#include "CDlgRouteEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <utility>

#include "ColumnCaption.h"
#include "CommandId.h"
#include "EventHub.h"
#include "PageMessage.h"
#include "Platform.h"
#include "RouteEditSettings.h"
#include "RouteEditText.h"
#include "UiServices.h"
#include "WriteAndOpenReport.h"

namespace {

// The new field belongs to parent, which deletes it with itself.
QLineEdit* Field(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    return field;
}

// The button is also added to row, so the order of the calls is the order of the buttons from left
// to right.
QPushButton* Button(const QString& text, QWidget* parent, const char* name, QHBoxLayout* row) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    row->addWidget(button);
    return button;
}

}  // namespace

CDlgRouteEdit::CDlgRouteEdit(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : ToolPage(table, hub, kCmdRouteEdit, "Route Edit", parent) {
    // The controls must exist before the check box is read. toggled is connected only after
    // setChecked, so the saved state is applied by the explicit EnableIndexAndMetric call rather
    // than by the signal.
    BuildControls();
    useDefault_->setChecked(RouteEditSettings::RouteEditEnableDefault.Get() != 0);
    EnableIndexAndMetric();
    connect(useDefault_, &QCheckBox::toggled, this, &CDlgRouteEdit::EnableIndexAndMetric);
    connect(&runner_, &RouteEditRunner::Done, this, &CDlgRouteEdit::OnSent);
    hub.Subscribe(HubEvent::kAddressChanged, this);
}

CDlgRouteEdit::~CDlgRouteEdit() {
    // Unsubscribes so the hub is left with no pointer to this page, and stores the check box as 1
    // or 0 for the next page to read in its constructor.
    Hub().Unsubscribe(HubEvent::kAddressChanged, this);
    RouteEditSettings::RouteEditEnableDefault.Set(useDefault_->isChecked() ? 1 : 0);
}

void CDlgRouteEdit::BuildControls() {
    QWidget* client = Client();
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* addresses = new QFormLayout;
    destination_ = Field(client, "destination");
    netmask_ = Field(client, "netmask");
    gateway_ = Field(client, "gateway");
    addresses->addRow("Network Dest:", destination_);
    addresses->addRow("Netmask:", netmask_);
    addresses->addRow("Gateway:", gateway_);
    layout->addLayout(addresses);

    useDefault_ = new QCheckBox("Use default interface index and metric", client);
    useDefault_->setObjectName("useDefault");
    layout->addWidget(useDefault_);

    auto* numbers = new QFormLayout;
    interfaceIndex_ = Field(client, "interfaceIndex");
    metric_ = Field(client, "metric");
    numbers->addRow("Interface Index:", interfaceIndex_);
    numbers->addRow("Metric:", metric_);
    layout->addLayout(numbers);

    list_ = new QTreeWidget(client);
    list_->setObjectName("routes");
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);  // keeps a list of thousands of routes quick
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setColumnCount(RouteEditText::kColumnCount);
    QStringList titles;
    for (const char* title : RouteEditText::kColumnTitles) {
        titles.append(title);
    }
    list_->setHeaderLabels(titles);
    // Stretch 1 gives the list all the spare height, while the field rows keep their natural size.
    layout->addWidget(list_, 1);
    // A click on the row already selected copies it again, over what was typed since.
    const auto copy = [this](QTreeWidgetItem* item) { CopyRowToFields(list_->indexOfTopLevelItem(item)); };
    // When the list is cleared the current item becomes null, and indexOfTopLevelItem gives -1,
    // which CopyRowToFields ignores.
    connect(list_, &QTreeWidget::currentItemChanged, this, copy);
    connect(list_, &QTreeWidget::itemClicked, this, copy);

    auto* buttons = new QHBoxLayout;
    QPushButton* refresh = Button("Refresh", client, "refresh", buttons);
    refresh->setDefault(true);
    // Each button is paired with its slot. buttons_ keeps them in this order, so EnableButtons
    // reaches every one.
    const std::pair<QPushButton*, void (CDlgRouteEdit::*)()> actions[] = {
        {refresh, &CDlgRouteEdit::Refresh},
        {Button("Remove", client, "remove", buttons), &CDlgRouteEdit::Remove},
        {Button("Change", client, "change", buttons), &CDlgRouteEdit::Change},
        {Button("Add", client, "add", buttons), &CDlgRouteEdit::Add},
        {Button("Report", client, "report", buttons), &CDlgRouteEdit::Report},
    };
    for (const auto& [button, action] : actions) {
        connect(button, &QPushButton::clicked, this, action);
        buttons_.push_back(button);
    }
    layout->addLayout(buttons);
}

void CDlgRouteEdit::SetColumnWidths() {
    // Recomputed each time the page is shown, so the columns follow the list's current width. Each
    // width is a share of w, and the fifth is a fixed 40.
    const int w = list_->viewport()->width() - 10;
    const int widths[RouteEditText::kColumnCount] = {2 * w / 5 + 10, 2 * w / 5, 2 * w / 5, 2 * w / 4 + 8, 40,
                                                     2 * w / 4,      2 * w / 5, 2 * w / 5};
    SetListColumnWidths(*list_, widths);
}

void CDlgRouteEdit::OnPageShown(bool shown) {
    // A hide does nothing. The list is read the first time the page is seen, and again whenever it
    // is empty, as it is after a failed read.
    if (!shown) {
        return;
    }
    SetColumnWidths();
    if (list_->topLevelItemCount() == 0) {
        Refresh();
    }
}

bool CDlgRouteEdit::OnHubEvent(const HubEvent& event) {
    // Returns false for any other event. An address change re-reads the list because each row
    // carries its interface's address and adapter.
    if (event.type != HubEvent::kAddressChanged) {
        return false;
    }
    Refresh();
    return true;
}

void CDlgRouteEdit::EnableIndexAndMetric() {
    // The two fields are editable only while the default is off. ReadFields still reads them, and
    // MakeRequest ignores them when useDefault is set.
    interfaceIndex_->setEnabled(!useDefault_->isChecked());
    metric_->setEnabled(!useDefault_->isChecked());
}

RouteEditEngine::Fields CDlgRouteEdit::ReadFields() const {
    // The order follows RouteEditEngine::Fields: destination, netmask, gateway, index, metric,
    // then the check box.
    return {destination_->text(),    netmask_->text(), gateway_->text(),
            interfaceIndex_->text(), metric_->text(),  useDefault_->isChecked()};
}

void CDlgRouteEdit::CopyRowToFields(int row) {
    // Rows out of range, including -1 for no item, are ignored. The list and engine_.Rows() share
    // their order, because Refresh fills both from the same vector.
    if (row < 0 || size_t(row) >= engine_.Rows().size()) {
        return;
    }
    const RouteListRow& r = engine_.Rows()[size_t(row)];
    const QStringList columns = RouteEditText::Columns(r);
    // Columns 0, 1, 2 and 4 go back as shown. Column 3 is skipped, the index comes from
    // InterfaceIndexField, and the check box is left as it is.
    destination_->setText(columns[0]);
    netmask_->setText(columns[1]);
    gateway_->setText(columns[2]);
    metric_->setText(columns[4]);
    interfaceIndex_->setText(RouteEditText::InterfaceIndexField(r));
}

void CDlgRouteEdit::Refresh() {
    WaitCursor wait(Platform::Ui());
    // Clearing before the read means a failed read leaves the list empty, matching the rows the
    // engine keeps after an error.
    list_->clear();
    const Error e = engine_.Refresh();
    if (!e) {
        // All rows in one insertion: one by one, a list of thousands would take seconds.
        QList<QTreeWidgetItem*> items;
        items.reserve(qsizetype(engine_.Rows().size()));
        for (const RouteListRow& row : engine_.Rows()) {
            items.append(new QTreeWidgetItem(RouteEditText::Columns(row)));
        }
        list_->addTopLevelItems(items);
    }
    SetColumnCaptionWithCount(*list_->model(), RouteEditText::kColumnTitles[0], 0);
    if (e) {
        ShowSystemError(e);
        return;
    }
    if (list_->topLevelItemCount() > 0) {
        // Making the first row current also copies it into the fields, through currentItemChanged.
        list_->setCurrentItem(list_->topLevelItem(0));
    }
}

void CDlgRouteEdit::Show(const RouteEditEngine::Outcome& outcome) {
    // Messages are shown one after another. One with an error shows the system's text; otherwise
    // its own text and icon are used. After each message the focus moves to the field it names,
    // and Field::None leaves the focus where it is.
    for (const RouteEditEngine::Message& m : outcome.messages) {
        if (m.error) {
            ShowSystemError(m.error);
        } else {
            PageMessage(m.text, m.icon);
        }
        QLineEdit* focus = m.focus == RouteEditEngine::Field::Destination ? destination_
                           : m.focus == RouteEditEngine::Field::Netmask   ? netmask_
                           : m.focus == RouteEditEngine::Field::Gateway   ? gateway_
                                                                          : nullptr;
        if (focus != nullptr) {
            focus->setFocus();
        }
    }
}

void CDlgRouteEdit::Add() {
    SendFields(RouteEditEngine::Action::Add);
}

void CDlgRouteEdit::Change() {
    SendFields(RouteEditEngine::Action::Change);
}

void CDlgRouteEdit::Remove() {
    QTreeWidgetItem* selected = list_->currentItem();
    // Only a row that is both current and selected is removed, and nothing is sent while a change
    // is pending. Column 0 holds the destination's text, which RemoveRequest parses.
    if (runner_.Busy() || selected == nullptr || !selected->isSelected()) {
        return;
    }
    Send(RouteEditEngine::RemoveRequest(selected->text(0)));
}

void CDlgRouteEdit::SendFields(RouteEditEngine::Action action) {
    if (runner_.Busy()) {
        return;
    }
    RouteEditEngine::Request request;
    if (std::optional<RouteEditEngine::Message> failed = RouteEditEngine::MakeRequest(action, ReadFields(), request)) {
        // A failed check is shown at once, as an outcome with one message and tableChanged false.
        // Nothing reaches the runner.
        Show({{*failed}, false});
        return;
    }
    Send(request);
}

void CDlgRouteEdit::Send(const RouteEditEngine::Request& request) {
    // When the runner refuses the request, no cursor is set and the buttons stay enabled. On
    // success the wait cursor lives in sending_ until OnSent resets it.
    if (!runner_.Send(request)) {
        ShowSystemError(Error::System(EAGAIN));  // no thread to send it on
        return;
    }
    sending_.emplace(Platform::Ui());
    EnableButtons(false);
}

void CDlgRouteEdit::OnSent(const RouteEditEngine::Request& request, const RouteEditEngine::Outcome& outcome) {
    // Undoes what Send set up before any message is shown.
    sending_.reset();
    EnableButtons(true);
    Show(outcome);
    // Remove reads again rather than drop the row: a route that could not go is still there.
    if (outcome.tableChanged || request.action == RouteEditEngine::Action::Remove) {
        Refresh();
    }
}

void CDlgRouteEdit::EnableButtons(bool enabled) {
    for (QPushButton* button : buttons_) {
        button->setEnabled(enabled);
    }
}

void CDlgRouteEdit::Report() {
    WaitCursor wait(Platform::Ui());
    // An empty engine gets one read first. If it is still empty, an information message replaces
    // the report.
    if (engine_.Rows().empty()) {
        Refresh();
    }
    if (engine_.Rows().empty()) {
        PageMessage(RouteEditText::kTableEmpty, UiServices::Icon::Information);
        return;
    }
    // The lambda appends the engine's report text to the text that WriteAndOpenReport writes under
    // kReportFile.
    WriteAndOpenReport(RouteEditText::kReportFile,
                       [this](QString& text) { text += RouteEditText::Report(engine_.Rows()); });
}
