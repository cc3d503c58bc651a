#pragma once

#include <QDialog>
#include <QRect>
#include <memory>

#include "PrinterShare.h"
#include "WorkerThread.h"

class QLineEdit;
class QPlainTextEdit;
class QToolBar;

// The Print Text dialog: a text (the clipboard's when it opens) to edit, print as raw
// text to a printer share, save to a file or fill from one. Opened modally with the
// printer's name ("\\server\printer").
class CDlgPrintText : public QDialog {
    Q_OBJECT

  public:
    // The job goes to `printer` through `share`, or as a guest through the platform's
    // printer share when none is given. The dialog shares the ownership of `share` with
    // its print thread, which a Stop abandons and which may end after the dialog.
    explicit CDlgPrintText(const QString& printer, QWidget* parent = nullptr,
                           std::shared_ptr<PrinterShare> share = nullptr);
    ~CDlgPrintText() override;

    QPlainTextEdit& TextBox() { return *textBox_; }
    QToolBar& CommandBar() { return *commandBar_; }
    // The text as it is printed and saved: every line ended by "\r\n" but the last.
    QString Text() const;

    // The commands; Save and Open ask for the file first and then call SaveTo, OpenFrom.
    // Print sends the job from its own thread (a dead server holds it for many seconds),
    // under the wait cursor; meanwhile the Print command reads "Stop" and gives the job up.
    void Print();
    bool Printing() const { return printing_; }
    void Save();
    void Open();
    void New();
    void SelectAll();
    bool SaveTo(const QString& path);
    bool OpenFrom(const QString& path);

    // On a handheld shell the text box ends 2 pixels above an on-screen keyboard that
    // would cover it (`keyboard` in this dialog's coordinates, empty when it is hidden),
    // and keeps its caret line in sight.
    void FitAboveKeyboard(const QRect& keyboard);

  private:
    // A job given up goes on by itself on its abandoned thread; this long at most is
    // waited for it.
    static constexpr int kStopGraceMs = 200;

    struct Outcome {
        PrinterShare::Result result;
        QString reason;  // why it failed, where the share can tell
    };

    void StopPrinting();
    void OnPrinted(std::unique_ptr<Outcome> outcome);

    QString printer_;
    std::shared_ptr<PrinterShare> share_;  // nullptr: the platform's
    QLineEdit* printTo_;
    QPlainTextEdit* textBox_;
    QToolBar* commandBar_;
    QAction* print_ = nullptr;
    WorkerThread worker_;
    bool printing_ = false;
};
