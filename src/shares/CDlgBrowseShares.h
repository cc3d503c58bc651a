#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "BrowseShares.h"
#include "Error.h"
#include "ShareService.h"
#include "WorkerThread.h"

class QComboBox;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class ServerGroupCache;
class ShareList;

// Browse Shares: the servers the program knows (ServerGroupCache) at the top level, and
// below them what the share redirector enumerates: workgroups, servers and their shares.
// Opened with a history of paths; on OK it returns the chosen path, its kind and the names
// the list showed, for the caller's drop-down. Every enumeration runs on the dialog's
// worker under the wait cursor; meanwhile Cancel reads "Stop", and it, Escape and the
// close button give the enumeration up and leave the list where it was.
class CDlgBrowseShares : public QDialog {
    Q_OBJECT

  public:
    // `list` null: the program's share list, which marks the shares it already holds.
    CDlgBrowseShares(ServerGroupCache& cache, const QStringList& history, QWidget* parent = nullptr,
                     const ShareList* list = nullptr);
    ~CDlgBrowseShares() override;

    // After OK: the chosen UNC name (may be empty), its kind, and the Name of every row.
    QString Path() const { return path_; }
    ShareService::Kind Kind() const { return kind_; }
    QStringList History() const { return history_; }

    // The dialog's actions, as its buttons, the path box and a double tap run them.
    void OnGo();
    void OnUp();
    void OnRefresh();
    void OnRemove();
    void OnOk();
    void OnDoubleTap(QTreeWidgetItem* row);
    void OnHeadingTap(int column);

    // The location the list shows: empty for the top level.
    QString Location() const { return location_; }
    // An enumeration runs.
    bool Busy() const { return busy_; }

  public slots:
    // Cancel, Escape and the close button: while an enumeration runs, gives it up.
    void reject() override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Listing {
        QString path;
        Error error;
        std::vector<ShareService::Resource> resources;
    };
    // Whether the location was reached.
    using Then = std::function<void(bool reached)>;

    // Goes to `path`; `then` follows, at once at the top level, after the enumeration
    // elsewhere (never after a Stop).
    void GoTo(const QString& path, Then then = {});
    void OnListing(std::unique_ptr<Listing> listing);
    void EndListing();
    void ShowRows(const QString& path, std::vector<BrowseRow> rows);
    void AddRow(size_t index);
    const BrowseRow* Selected() const;
    void Open(const BrowseRow& row);
    void ScanFileServers();
    void SortRows();
    void UpdateHeading();
    void SizeColumns();
    void UpdateEnabling();

    ServerGroupCache& cache_;
    const ShareList& list_;
    QComboBox* pathBox_;
    QToolButton* go_;
    QToolButton* up_;
    QTreeWidget* view_;
    QPushButton* refresh_;
    QPushButton* remove_;
    QPushButton* ok_;
    QPushButton* cancel_;

    QString location_;
    std::vector<BrowseRow> rows_;
    int sortColumn_ = -1;
    int sortDirection_ = 1;

    WorkerThread worker_;
    bool busy_ = false;
    Then then_;

    QString path_;
    ShareService::Kind kind_ = ShareService::Kind::Folder;
    QStringList history_;
};
