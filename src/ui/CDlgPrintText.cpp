/*
 * Builds the Print Text dialog from a command table and runs its commands on the text box. Print
 * copies the current text and hands it to a worker thread, which posts the outcome back to
 * OnPrinted. StopPrinting is the one place that ends a job and resets the Stop button and the wait
 * cursor, whether the job finished, failed or was given up. Save and Open go through file dialogs
 * to SaveTo and OpenFrom, and input-method signals feed FitAboveKeyboard.
 */
#include "CDlgPrintText.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "PageMessage.h"
#include "Platform.h"
#include "PlatformInfo.h"
#include "PrintText.h"
#include "TextFile.h"
#include "UiServices.h"

namespace {

constexpr int kMargin = 2;
const char kFilter[] = "Text Files (*.txt);;All Files (*.*)";

}  // namespace

CDlgPrintText::CDlgPrintText(const QString& printer, QWidget* parent, std::shared_ptr<PrinterShare> share)
    : QDialog(parent),
      printer_(printer),
      share_(std::move(share)),
      printTo_(new QLineEdit(printer)),
      textBox_(new QPlainTextEdit),
      commandBar_(new QToolBar) {
    setWindowTitle("Print Text");
    printTo_->setReadOnly(true);
    textBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // An entry without text becomes a separator; an entry without a command is wired after the
    // loop to the text box's own slot.
    const struct {
        const char* icon;
        const char* text;
        void (CDlgPrintText::*command)();
    } kCommands[] = {
        {"document-print", "Print", &CDlgPrintText::Print},
        {"edit-undo", "Undo", nullptr},
        {"edit-cut", "Cut", nullptr},
        {"edit-paste", "Paste", nullptr},
        {"edit-copy", "Copy", nullptr},
        {"edit-select-all", "Select All", &CDlgPrintText::SelectAll},
        {nullptr, nullptr, nullptr},
        {"document-save", "Save", &CDlgPrintText::Save},
        {"document-open", "Open", &CDlgPrintText::Open},
        {"document-new", "New", &CDlgPrintText::New},
    };
    for (const auto& c : kCommands) {
        if (c.text == nullptr) {
            commandBar_->addSeparator();
            continue;
        }
        QAction* action = commandBar_->addAction(QIcon::fromTheme(c.icon), c.text);
        if (c.command != nullptr) {
            connect(action, &QAction::triggered, this, c.command);
        }
    }
    // The text box's own operations.
    const QList<QAction*> actions = commandBar_->actions();
    // These indexes follow the table's order: addSeparator also adds an action, so the separator
    // is actions()[6], and moving it above Copy would shift these four connections.
    connect(actions[1], &QAction::triggered, textBox_, &QPlainTextEdit::undo);
    connect(actions[2], &QAction::triggered, textBox_, &QPlainTextEdit::cut);
    connect(actions[3], &QAction::triggered, textBox_, &QPlainTextEdit::paste);
    connect(actions[4], &QAction::triggered, textBox_, &QPlainTextEdit::copy);
    print_ = actions[0];

    auto* printToLine = new QHBoxLayout;
    printToLine->addWidget(new QLabel("Print to:"));
    printToLine->addWidget(printTo_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(kMargin);
    layout->addLayout(printToLine);
    layout->addWidget(textBox_, 1);
    // Takes the height the text box gives up above an on-screen keyboard.
    layout->addStretch(0);
    layout->addWidget(new QLabel("Note: Your printer must support raw plain text"));
    layout->addWidget(commandBar_);

    // Starts the box with the clipboard's text, if there is any.
    textBox_->paste();

    QInputMethod* input = QGuiApplication::inputMethod();
    // A hidden keyboard passes an empty rectangle, which FitAboveKeyboard takes as leave to give
    // the box back its full height.
    auto fit = [this, input] { FitAboveKeyboard(input->isVisible() ? input->keyboardRectangle().toRect() : QRect()); };
    connect(input, &QInputMethod::keyboardRectangleChanged, this, fit);
    connect(input, &QInputMethod::visibleChanged, this, fit);
}

CDlgPrintText::~CDlgPrintText() {
    // A job still running is given up here, waiting at most kStopGraceMs for its thread.
    StopPrinting();
}

QString CDlgPrintText::Text() const {
    // The box keeps line breaks as single characters; printers and text files get the
    // carriage return and line feed that a raw printer needs to start a line at its left.
    return textBox_->toPlainText().replace('\n', "\r\n");
}

void CDlgPrintText::Print() {
    // The same command starts a job and, while one runs, gives it up.
    if (printing_) {
        StopPrinting();
        return;
    }
    // The thread holds its own reference to the share: a Stop abandons it to finish the
    // job by itself, possibly after this dialog and its opener are gone.
    printing_ = worker_.Start(
        [share = share_, printer = printer_, job = Text()](WorkerRun& run) {
            auto outcome = std::make_unique<Outcome>();
            outcome->result = PrintText(share ? *share : Platform::Printers(), printer, job, outcome->reason);
            run.Post(&CDlgPrintText::OnPrinted, std::move(outcome));
        },
        this, false, WorkerThread::Priority::Normal);
    // No thread: the error shows at once, and neither the cursor nor the button changes.
    if (!printing_) {
        PageMessage(kCannotOpenPrinter, UiServices::Icon::Error);
        return;
    }
    Platform::Ui().SetWaitCursor(true);
    print_->setText("Stop");
}

void CDlgPrintText::StopPrinting() {
    if (!printing_) {
        return;
    }
    worker_.Stop(kStopGraceMs);
    printing_ = false;
    Platform::Ui().SetWaitCursor(false);
    print_->setText("Print");
}

void CDlgPrintText::OnPrinted(std::unique_ptr<Outcome> outcome) {
    // Resets the button and the cursor first, so a finished or failed job leaves the dialog ready
    // for the next Print.
    StopPrinting();
    QString message;
    if (outcome->result == PrinterShare::Result::NotOpened) {
        message = kCannotOpenPrinter;
    } else if (outcome->result == PrinterShare::Result::WriteFailed) {
        message = kJobNotCompleted;
    } else {
        // Any other result counts as printed and shows no message.
        return;
    }
    if (!outcome->reason.isEmpty()) {
        message += '\n' + outcome->reason;
    }
    PageMessage(message, UiServices::Icon::Error);
}

void CDlgPrintText::Save() {
    QFileDialog dialog(this, QString(), QString(), kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("txt");
    if (dialog.exec() == QDialog::Accepted) {
        // value(0) yields an empty path when the dialog returned no file; the default suffix adds
        // .txt to a name typed without one.
        SaveTo(dialog.selectedFiles().value(0));
    }
}

void CDlgPrintText::Open() {
    QFileDialog dialog(this, QString(), QString(), kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("txt");
    if (dialog.exec() == QDialog::Accepted) {
        OpenFrom(dialog.selectedFiles().value(0));
    }
}

bool CDlgPrintText::SaveTo(const QString& path) {
    if (!SaveTextFile(path, Text())) {
        PageMessage("Can not create file!", UiServices::Icon::Error);
        return false;
    }
    return true;
}

bool CDlgPrintText::OpenFrom(const QString& path) {
    const std::optional<QString> text = LoadTextFile(path);
    if (!text) {
        PageMessage("Can not open the file!", UiServices::Icon::Error);
        return false;
    }
    // An empty file leaves the box as it was, yet still counts as opened.
    if (!text->isEmpty()) {
        // In place of the selection, as one step that Undo takes back.
        textBox_->insertPlainText(*text);
    }
    return true;
}

void CDlgPrintText::New() {
    SelectAll();
    // Removing the selection, unlike clear(), keeps the old text for Undo.
    textBox_->textCursor().removeSelectedText();
}

void CDlgPrintText::SelectAll() {
    textBox_->selectAll();
    textBox_->ensureCursorVisible();
}

void CDlgPrintText::FitAboveKeyboard(const QRect& keyboard) {
    // Measured at the box's full height, so that a keyboard that went lower or away gives
    // the height back.
    textBox_->setMaximumHeight(QWIDGETSIZE_MAX);
    layout()->activate();
    // Elsewhere, or with no keyboard, the box keeps the full height just restored.
    if (IsHandheldShell() && !keyboard.isEmpty()) {
        const int top = textBox_->mapTo(this, QPoint(0, 0)).y();
        const int bottom = keyboard.top() - kMargin;
        // Example: box top 40 and keyboard top 300 give bottom 298; a 400-pixel box ends at 440,
        // past it, so its height is capped at 258.
        if (top + textBox_->height() > bottom) {
            // A keyboard reaching above the box's top caps it at 0 rather than a negative height.
            textBox_->setMaximumHeight(std::max(bottom - top, 0));
            layout()->activate();
        }
    }
    textBox_->ensureCursorVisible();
}
