#include "CDlgAdvancedConnect.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "CheckBoxCaption.h"
#include "DialogPlacement.h"
#include "NetbiosNodeName.h"
#include "Platform.h"
#include "Resolver.h"
#include "UiServices.h"

namespace {

const char kCancelText[] = "Cancel";
constexpr int kDesignedWidthChars = 50;
const char kStopText[] = "Stop";

// A check box row of the form whose caption wraps; the caption.
QLabel* AddCheckBoxRow(QFormLayout* form, QCheckBox* box, const QString& caption) {
    auto* label = new CheckBoxCaption(caption, box, form->parentWidget());
    auto* line = new QHBoxLayout;
    line->addWidget(box, 0, Qt::AlignTop);
    line->addWidget(label, 1);
    form->addRow(line);
    return label;
}

// The server of a UNC name: the text from its third character up to the next backslash,
// in its own case, as the resolver is asked for it.
QString ServerOf(const QString& remoteName) {
    const QString rest = remoteName.mid(2);
    return rest.left(rest.indexOf(u'\\'));
}

}  // namespace

CDlgAdvancedConnect::CDlgAdvancedConnect(const AdvancedConnectFields& in, QWidget* parent)
    : QDialog(parent),
      localName_(in.localName),
      remoteName_(in.remoteName),
      user_(new QLineEdit(in.user)),
      password_(new QLineEdit(in.password)),
      group_(new QLineEdit(in.group)),
      groupButton_(new QPushButton("Group:")),
      folder_(new QRadioButton("Network folder")),
      printer_(new QRadioButton("Network printer")),
      closeExisting_(new QCheckBox),
      wait_(new QLineEdit(QString::number(in.waitSeconds))),
      domain_(new QLineEdit(in.domain)),
      controller_(new QLineEdit(in.controller)),
      clearText_(new QCheckBox),
      ok_(new QPushButton("OK")),
      cancel_(new QPushButton(kCancelText)) {
    setWindowTitle("Advanced Connect");

    auto* local = new QLineEdit(in.localName);
    auto* remote = new QLineEdit(in.remoteName);
    local->setObjectName("local");
    remote->setObjectName("remote");
    // Both sit under the one caption "Name:"; a screen reader tells them apart by the
    // captions the share list gives the same two names.
    local->setAccessibleName("Local:");
    remote->setAccessibleName("Remote:");
    for (QLineEdit* name : {local, remote}) {
        name->setReadOnly(true);
        // A name wider than its box shows its start: the server.
        name->setCursorPosition(0);
    }
    user_->setObjectName("user");
    password_->setObjectName("password");
    password_->setEchoMode(QLineEdit::Password);
    group_->setObjectName("group");
    // Its caption is the button beside it, which no label can name it by.
    group_->setAccessibleName("Group:");
    groupButton_->setObjectName("groupButton");
    groupButton_->setAutoDefault(false);
    folder_->setObjectName("folder");
    printer_->setObjectName("printer");
    (in.kind == ShareEntry::Kind::Printer ? printer_ : folder_)->setChecked(true);
    closeExisting_->setObjectName("closeExisting");
    closeExisting_->setChecked(in.closeExisting);
    wait_->setObjectName("wait");
    // 1 to 999 seconds.
    wait_->setValidator(new QRegularExpressionValidator(QRegularExpression("[1-9][0-9]{0,2}"), wait_));
    wait_->setMaxLength(3);
    wait_->setMaximumWidth(wait_->fontMetrics().horizontalAdvance("00000") + 12);
    domain_->setObjectName("domain");
    controller_->setObjectName("controller");
    clearText_->setObjectName("clearText");
    clearText_->setChecked(in.clearText);
    ok_->setObjectName("ok");
    cancel_->setObjectName("cancel");
    ok_->setDefault(true);
    cancel_->setAutoDefault(false);

    auto* fields = new QWidget;
    auto* form = new QFormLayout(fields);
    // The dialog's own margins are around the scroll area already.
    form->setContentsMargins(0, 0, 0, 0);
    // On a handheld's narrow screen a field that does not fit beside its caption goes
    // below it, so that nothing needs a horizontal scroll bar.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto labelled = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    labelled("Name:", local);
    form->addRow(QString(), remote);
    labelled("User:", user_);
    labelled("Password:", password_);
    form->addRow(groupButton_, group_);
    auto* kinds = new QVBoxLayout;
    kinds->addWidget(folder_);
    kinds->addWidget(printer_);
    form->addRow(kinds);
    auto* closeCaption = AddCheckBoxRow(form, closeExisting_, "Close existing connections for changing user");
    auto* waitLabel = new QLabel("Wait for SMB sessions close in seconds:");
    waitLabel->setWordWrap(true);
    waitLabel->setBuddy(wait_);
    // The caption is too long to share a narrow row: the box goes below it.
    form->addRow(waitLabel);
    form->addRow(QString(), wait_);
    labelled("Default domain:", domain_);
    labelled("Primary controller:", controller_);
    auto* clearCaption = AddCheckBoxRow(form, clearText_, "Accept clear text  password");

    // Taller than a handheld's screen: the fields scroll, the buttons stay in sight.
    auto* scroll = new QScrollArea;
    scroll->setObjectName("fields");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    fields_ = {user_,        password_, group_,      folder_,    printer_,    closeExisting_,
               closeCaption, domain_,   controller_, clearText_, clearCaption};

    connect(closeExisting_, &QCheckBox::toggled, this, &CDlgAdvancedConnect::UpdateEnabling);
    connect(groupButton_, &QPushButton::clicked, this, &CDlgAdvancedConnect::OnGroup);
    connect(ok_, &QPushButton::clicked, this, &CDlgAdvancedConnect::OkClicked);
    connect(cancel_, &QPushButton::clicked, this, &CDlgAdvancedConnect::reject);
    UpdateEnabling();
    // A scroll area offers a height of its own, not its fields' height with their captions
    // wrapped: the dialog opens tall enough for those, so that a desktop shows every field
    // without scrolling.
    QSize designed = sizeHint();
    // Room on a desktop for a long remote name.
    designed.setWidth(std::max(designed.width(), fontMetrics().averageCharWidth() * kDesignedWidthChars));
    const QMargins margins = layout->contentsMargins();
    const int fieldsHeight = fields->heightForWidth(designed.width() - margins.left() - margins.right());
    designed.rheight() += std::max(0, fieldsHeight - scroll->sizeHint().height());
    InitPageDialog(this, designed);
}

CDlgAdvancedConnect::~CDlgAdvancedConnect() {
    lookUp_.Stop(kStopGraceMs);
    EndLookUp();
}

AdvancedConnectFields CDlgAdvancedConnect::Fields() const {
    AdvancedConnectFields out;
    out.localName = localName_;
    out.remoteName = remoteName_;
    out.user = user_->text();
    out.password = password_->text();
    out.group = group_->text();
    out.kind = printer_->isChecked() ? ShareEntry::Kind::Printer : ShareEntry::Kind::Folder;
    out.closeExisting = closeExisting_->isChecked();
    out.waitSeconds = wait_->text().toInt();
    out.domain = domain_->text();
    out.controller = controller_->text();
    out.clearText = clearText_->isChecked();
    return out;
}

void CDlgAdvancedConnect::SetRunning(bool running) {
    running_ = running;
    cancel_->setText(running ? kStopText : kCancelText);
    UpdateEnabling();
}

void CDlgAdvancedConnect::ShowWaitSeconds(int seconds) {
    wait_->setText(QString::number(seconds));
}

void CDlgAdvancedConnect::Finish() {
    SetRunning(false);
    accept();
}

void CDlgAdvancedConnect::reject() {
    if (running_) {
        emit StopClicked();
        return;
    }
    QDialog::reject();
}

void CDlgAdvancedConnect::OnGroup() {
    const QString server = ServerOf(remoteName_);
    if (lookingUp_ || running_ || server.isEmpty()) {
        return;
    }
    // The body keeps only its own copy of the name: a dialog closed meanwhile abandons it.
    lookingUp_ = lookUp_.Start(
        [server](WorkerRun& run) {
            auto group = std::make_unique<QString>();
            const std::optional<uint32_t> address = Platform::Names().AddressOf(server);
            if (address && !run.StopRequested()) {
                QString computer;
                NetbiosNodeName(*address, computer, *group, kGroupWaitMs);
            }
            run.Post(&CDlgAdvancedConnect::OnGroupFound, std::move(group));
        },
        this, false, WorkerThread::Priority::Normal);
    if (lookingUp_) {
        Platform::Ui().SetWaitCursor(true);
        UpdateEnabling();
    }
}

void CDlgAdvancedConnect::OnGroupFound(std::unique_ptr<QString> group) {
    EndLookUp();
    if (!group->isEmpty()) {
        group_->setText(*group);
    }
    UpdateEnabling();
}

void CDlgAdvancedConnect::EndLookUp() {
    if (lookingUp_) {
        lookingUp_ = false;
        Platform::Ui().SetWaitCursor(false);
    }
}

void CDlgAdvancedConnect::UpdateEnabling() {
    for (QWidget* w : fields_) {
        w->setEnabled(!running_);
    }
    wait_->setEnabled(!running_ && closeExisting_->isChecked());
    groupButton_->setEnabled(!running_ && !lookingUp_);
    ok_->setEnabled(!running_);
}
