#pragma once

#include <QDialog>

class QLineEdit;

// "Configure Network Folder": the Device ID the share redirector gives servers, checked
// before the NETWORK folder is switched on. Reset accepts the dialog with the edited
// name; storing it, switching the folder on and restarting the redirector are the
// caller's.
class CDlgNetworkFolder : public QDialog {
    Q_OBJECT

  public:
    // Tells the user at once when `deviceName` breaks the naming rule; a factory
    // "Pocket_PC" is replaced in the box by a name of its own.
    explicit CDlgNetworkFolder(const QString& deviceName, QWidget* parent = nullptr);

    // The name in the Device ID box.
    QString DeviceName() const;

    // Reset: a name that breaks the rule is questioned first; the user may go back to
    // correct it (the dialog stays open) or use it as it is.
    void OnReset();

  private:
    QLineEdit* deviceName_;
};
