#pragma once

#include "HubSubscriber.h"
#include "ToolPage.h"
#include "WolRunner.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class WolList;
struct WolEntry;

// The Wake on LAN page: the computers of the Wake on LAN list, the fields of one of
// them, and "Wake Up", "Save" and "Remove". The list and the sending are the engine's;
// the page shows them and forwards what the user does. While packets go out the page
// stays usable and "Wake Up" reads "Stop".
class CDlgWakeOnLan : public ToolPage, public HubSubscriber {
    Q_OBJECT

  public:
    // `list` null = the program's list.
    CDlgWakeOnLan(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr, WolList* list = nullptr);
    // Stores "WoLPlaySound", "WoLRetry" and "WoLDelay".
    ~CDlgWakeOnLan() override;

    // Hub event 5 (the list changed): the page fills its list again. The page
    // subscribes to it while it lives.
    bool OnHubEvent(const HubEvent& event) override;

    // The page's actions, as its buttons and a double tap on a row run them. A Wake Up
    // while packets go out does nothing; the button stops them instead.
    void OnWakeUp();
    void OnStop();
    void OnSave();
    void OnRemove();

  protected:
    void OnPageShown(bool shown) override;

  private:
    // What the fields hold once they passed their checks.
    struct Fields {
        QString name, mac, host, mask;
        int port = 0;
        int option = 0;
        bool sound = false;
        int retry = 0;
        int delay = 0;
    };

    // False, after telling the user which field is wrong, when a field is out of range.
    bool ReadFields(Fields& fields);
    // False, after telling the user, when the MAC text would wake another card.
    bool CheckMac(const Fields& fields);
    bool SaveFields(const Fields& fields);
    void OnWakeUpFinished();
    void FillList();
    void ShowEntry(const WolEntry& entry);
    void ShowRow(QTreeWidgetItem* row);
    void ClearFields();
    void AddRow(const WolEntry& entry);
    QTreeWidgetItem* RowOf(const QString& mac, const QString& host) const;
    QList<QTreeWidgetItem*> SelectedRows() const;
    void SelectRow(QTreeWidgetItem* row);
    void UpdateCaption();
    void SizeColumns();
    void OnOptionChanged(int index);

    WolList& list_;
    QTreeWidget* rows_;
    QLineEdit* name_;
    QLineEdit* mac_;
    QLineEdit* host_;
    QLineEdit* mask_;
    QLineEdit* port_;
    QComboBox* option_;
    QCheckBox* sound_;
    QLineEdit* retry_;
    QLineEdit* delay_;
    QPushButton* wake_;
    WolRunner runner_;
    bool sized_ = false;
};
