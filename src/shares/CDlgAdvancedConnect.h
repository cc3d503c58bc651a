#pragma once

#include <QDialog>
#include <memory>

#include "AdvancedConnectFields.h"
#include "WorkerThread.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Advanced Connect": one share's connection with another login, and the redirector's
// domain settings. The dialog only edits: OK asks the page (OkClicked) to run its connect
// sequence, which drives the dialog through SetRunning, ShowWaitSeconds and Finish while
// it runs; meanwhile Cancel reads "Stop".
class CDlgAdvancedConnect : public QDialog {
    Q_OBJECT

  public:
    CDlgAdvancedConnect(const AdvancedConnectFields& in, QWidget* parent = nullptr);
    // Gives up a workgroup look-up still running; its answer is dropped.
    ~CDlgAdvancedConnect() override;

    // What the boxes hold now, with the names given at the start. The copy holds the
    // password in clear: the caller wipes it when done.
    AdvancedConnectFields Fields() const;

    // While the page's sequence runs every field and OK are disabled and Cancel, Escape
    // and the window's close button ask to stop (StopClicked) instead of closing.
    void SetRunning(bool running);
    bool Running() const { return running_; }
    // The countdown of the wait for the server's sessions to close.
    void ShowWaitSeconds(int seconds);
    // The sequence is over: the dialog closes as accepted.
    void Finish();

    // "Group:": asks the share's server for its workgroup, on a worker thread since a
    // name look-up and the NetBIOS query can each take seconds. A workgroup that comes
    // back goes into the Group box; no answer changes nothing.
    void OnGroup();
    bool LookingUpGroup() const { return lookingUp_; }

    // Cancel, Escape and the close button: a stop request while running.
    void reject() override;

  signals:
    void OkClicked();
    void StopClicked();

  private:
    // One node status request is answered within this on any network worth asking.
    static constexpr int kGroupWaitMs = 1000;
    // A look-up given up with the dialog finishes on its own thread; this long at most is
    // waited for it.
    static constexpr int kStopGraceMs = 200;

    void OnGroupFound(std::unique_ptr<QString> group);
    void EndLookUp();
    void UpdateEnabling();

    const QString localName_, remoteName_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* group_;
    QPushButton* groupButton_;
    QRadioButton* folder_;
    QRadioButton* printer_;
    QCheckBox* closeExisting_;
    QLineEdit* wait_;
    QLineEdit* domain_;
    QLineEdit* controller_;
    QCheckBox* clearText_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QList<QWidget*> fields_;
    WorkerThread lookUp_;
    bool lookingUp_ = false;
    bool running_ = false;
};
