#pragma once

#include <QDialog>
#include <QTimer>

#include "DeviceLink.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

// The licence agreement, then the wait for the device: "Install" asks the link at once
// and, while it is not final, on every tick. exec() returns a Result; FirstContact: the
// device answered with a host key that is not trusted yet.
class CDlgLicense : public QDialog {
    Q_OBJECT

  public:
    enum Result { Cancelled = QDialog::Rejected, Back = 2, Connected, ConnectionFailed, WaitAbandoned, FirstContact };

    CDlgLicense(const QString& folder, DeviceLink& link, int tickMs = 1000, QWidget* parent = nullptr);

    bool Waiting() const { return timer_.isActive(); }

  protected:
    void reject() override;  // Cancel, Escape and the window's close button alike

  private:
    void Install();
    // Closes with the state when it is final; true then.
    bool EndOnFinalState();

    QString folder_;
    DeviceLink& link_;
    QTimer timer_;
    QPlainTextEdit* text_;
    QRadioButton* accept_;
    QRadioButton* decline_;
    QPushButton* install_;
    QLabel* waiting_;
    QProgressBar* animation_;
};
