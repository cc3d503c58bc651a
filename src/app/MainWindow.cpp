#include "MainWindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>

#include "AboutBox.h"
#include "CommandEvent.h"
#include "CommandId.h"
#include "DialogPlacement.h"
#include "EventHub.h"
#include "PageIcons.h"
#include "PageMessage.h"
#include "Platform.h"
#include "PlatformInfo.h"
#include "RegistryValues.h"
#include "ShareAutoDetect.h"
#include "ShareList.h"
#include "ShareService.h"
#include "TextOut.h"
#include "ToolPage.h"
#include "ToolPageTable.h"
#include "UiServices.h"

MainWindow::MainWindow(ToolPageTable& table, EventHub& hub, QWidget* parent)
    : QWidget(parent), table_(table), hub_(hub), pages_(new QGridLayout(this)) {
    setWindowTitle(kProgramTitle);
    setWindowIcon(AppIcon());
    pages_->setContentsMargins(0, 0, 0, 0);
    fillsWorkArea_ = InitPageDialog(this, kDesignedSize);
    hub_.SetOwner(this);
    connect(&timer1_, &QTimer::timeout, this, &MainWindow::OnTimer1);
    autoDetect_ = std::make_unique<ShareAutoDetect>(ShareList::Instance());
    connect(autoDetect_.get(), &ShareAutoDetect::Changed, this, [this] { hub_.Post(HubEvent::kShareStatuses, 0); });
    hub_.Subscribe(HubEvent::kShareSwitches, this);
    UpdateTimer1();
    copyText_ = CopyFocusedText;
}

MainWindow::~MainWindow() {
    hub_.Unsubscribe(HubEvent::kShareSwitches, this);
    hub_.SetOwner(nullptr);
}

void MainWindow::AddPage(ToolPage* page) {
    // Every page sits in the same cell; only the current one is visible, and during a
    // switch the new one covers the old until the old is hidden.
    pages_->addWidget(page, 0, 0);
}

void MainWindow::PlaceOnDesktop(const QByteArray& saved) {
    if (fillsWorkArea_) {
        return;
    }
    // restoreGeometry() keeps a window that was on a screen now gone on a present one.
    if (saved.isEmpty() || !restoreGeometry(saved)) {
        InitPageDialog(this, kDesktopSize);
    }
}

QByteArray MainWindow::SavedGeometry() const {
    return fillsWorkArea_ ? QByteArray() : saveGeometry();
}

void MainWindow::ShowToolPage(uint32_t param, const QByteArray& activationToken) {
    // A Wayland compositor raises the window only for the token the launcher handed to
    // the launch; Qt uses it for the next activation.
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    }
    // show() leaves a minimised window minimised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (param == 0) {
        table_.RestorePage();
        return;
    }
    // A stored or sent value that names no page (Exit, Copy Text, a stale id) must
    // neither run a command nor leave the program without a window.
    int index = table_.IndexOfCommand(param);
    bool isPage = index >= 0 && !(table_.At(index).flags & ToolPageTable::kCommandItem);
    table_.ShowPageByCommand(isPage ? param : kCmdShareFolder);
}

void MainWindow::PostShowToolPage(uint32_t param) {
    QMetaObject::invokeMethod(
        this, [this, param] { ShowToolPage(param); }, Qt::QueuedConnection);
}

bool MainWindow::event(QEvent* event) {
    if (event->type() != CommandEvent::Type()) {
        return QWidget::event(event);
    }
    switch (static_cast<CommandEvent*>(event)->Command()) {
        case kCmdExit:
            Exit();
            break;
        case kCmdAbout:
            About();
            break;
        case kCmdCopyText:
            if (copyText_) {
                copyText_();
            }
            break;
        default:
            break;
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    if (IsHandheldShell()) {
        // The shell's close button does what a page's close button does: the program
        // goes out of sight and keeps running until a launch brings it back.
        event->ignore();
        table_.HideCurrentPage();
        hide();
        return;
    }
    // A desktop program without a window would have no taskbar entry and keep its
    // settings unsaved: the window manager's close ends it.
    event->accept();
    End();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Reaches here when no control of the page has the focus.
    if (event->key() == Qt::Key_Escape && IsHandheldShell()) {
        table_.HideCurrentPage();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::Exit() {
    if (Platform::Ui().MessageBox("Are you sure to exit Tarn Corvinet?", kProgramTitle, UiServices::Icon::Question,
                                  UiServices::Buttons::YesNo) != UiServices::Answer::Yes) {
        return;
    }
    End();
    close();
}

void MainWindow::End() {
    closing_ = true;
    timer1_.stop();
    emit Closed();
}

void MainWindow::About() {
    AboutBox box(this);
    box.exec();
}

bool MainWindow::OnHubEvent(const HubEvent& event) {
    if (event.type == HubEvent::kShareSwitches && !closing_) {
        UpdateTimer1();
    }
    return true;
}

void MainWindow::UpdateTimer1() {
    // Reading the switch asks no daemon: it is the user's setting file.
    if (Platform::Shares().NetworkFolderEnabled() && (AutoDetectConnection() || FileExplorerPlugIn())) {
        timer1_.start(kTimer1Interval);
    } else {
        timer1_.stop();
        // Without the steps nothing would read the watcher's tests.
        autoDetect_->Tick(false);
    }
}

void MainWindow::OnTimer1() {
    autoDetect_->Tick(AutoDetectConnection());
}
