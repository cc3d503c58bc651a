/*
 * Carries out a file manager's Browse Shares request: Run raises the window, shows the dialog,
 * passes its result to Decide and acts on the returned Choice in Open. Decide and SmbUrl are
 * static and work only on their arguments, so the choice can be worked out without any dialog.
 * busy_ turns away requests that arrive while a modal dialog runs its own event loop.
 */
#include "FileManagerRequest.h"

#include <QDir>
#include <QUrl>
#include <memory>

#include "CDlgBrowseShares.h"
#include "CDlgPrintText.h"
#include "ConnectionPrinter.h"
#include "MainWindow.h"
#include "Platform.h"
#include "ServerGroupCache.h"
#include "ShareEntry.h"
#include "ShareList.h"
#include "Shell.h"

FileManagerRequest::FileManagerRequest(MainWindow* window, ShareList& list, ServerGroupCache& cache)
    : QObject(window), window_(window), list_(list), cache_(cache) {}

void FileManagerRequest::Run(const QByteArray& activationToken) {
    if (!window_) {
        return;
    }
    window_->ShowToolPage(0, activationToken);
    // A request arriving through an open dialog's nested loop stops here, so a second Browse
    // Shares does not stack on the first.
    if (busy_) {
        return;
    }
    busy_ = true;
    Choice choice;
    {
        // Scoped so this dialog is gone before Open shows the print dialog or opens a folder.
        CDlgBrowseShares dialog(cache_, QStringList{QStringLiteral("\\\\")}, window_, &list_);
        if (dialog.exec() == QDialog::Accepted) {
            // Read when the choice is made: the list may have changed while the dialog was up.
            const QString folder =
                Platform::Shares().NetworkFolderEnabled() ? Platform::Shares().NetworkFolder() : QString();
            choice = Decide(dialog.Path(), dialog.Kind(), list_, folder);
        }
    }
    // The program may be ending: the dialog's loop ends with the program's.
    if (window_) {
        Open(choice);
    }
    // Cleared only after Open returns, so a request made while the print dialog is open is turned
    // away too.
    busy_ = false;
}

void FileManagerRequest::Open(const Choice& choice) {
    switch (choice.action) {
        case Choice::Action::None:
            break;
        case Choice::Action::Print: {
            std::shared_ptr<PrinterShare> printer;
            // An empty connection leaves printer null for the print dialog.
            if (!choice.connection.isEmpty()) {
                printer = std::make_shared<ConnectionPrinter>(choice.connection);
            }
            CDlgPrintText dialog(choice.target, window_, printer);
            dialog.exec();
            break;
        }
        case Choice::Action::OpenFolder:
            Platform::Desktop().OpenFolder(choice.target);
            break;
        case Choice::Action::OpenUrl:
            Platform::Desktop().OpenDocument(choice.target);
            break;
    }
}

FileManagerRequest::Choice FileManagerRequest::Decide(const QString& path, ShareService::Kind kind,
                                                      const ShareList& list, const QString& networkFolder) {
    // An empty path gives the default Choice, whose action is None.
    if (path.isEmpty()) {
        return {};
    }
    // The first connected entry of that kind whose remote name matches path, ignoring case.
    auto connected = [&](ShareEntry::Kind entryKind) -> const ShareEntry* {
        for (const ShareEntry& e : list.Entries()) {
            if (e.GetStatus() == ShareEntry::StatusConnected && e.GetKind() == entryKind &&
                e.RemoteName().compare(path, Qt::CaseInsensitive) == 0) {
                return &e;
            }
        }
        return nullptr;
    };
    if (kind == ShareService::Kind::Printer) {
        const ShareEntry* e = connected(ShareEntry::Kind::Printer);
        // Printers always print, connected or not: "\\srv\lp" with no connected entry gives target
        // "\\srv\lp" and an empty connection.
        return {Choice::Action::Print, path, e ? e->LocalName() : QString()};
    }
    // The NETWORK folder shows a connection only while it is on.
    if (const ShareEntry* e = connected(ShareEntry::Kind::Folder); e && !networkFolder.isEmpty()) {
        // A folder "/home/u/NETWORK" and local name "docs" give "/home/u/NETWORK/docs".
        return {Choice::Action::OpenFolder, QDir(networkFolder).filePath(e->LocalName()), {}};
    }
    // Reached for folders not connected in the list, or with the NETWORK folder off.
    const QString url = SmbUrl(path);
    return url.isEmpty() ? Choice{} : Choice{Choice::Action::OpenUrl, url, {}};
}

QString FileManagerRequest::SmbUrl(const QString& unc) {
    QString rest = unc;
    rest.replace('\\', '/');
    if (!rest.startsWith(QStringLiteral("//"))) {
        return {};
    }
    rest = rest.mid(2);
    const qsizetype slash = rest.indexOf('/');
    const QString server = slash < 0 ? rest : rest.left(slash);
    // A name of only two slashes, or "///x", has no server and makes no URL.
    if (server.isEmpty()) {
        return {};
    }
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    url.setHost(server);
    if (slash >= 0) {
        // Decoded: a "%" or "#" in a share's name is part of the name.
        url.setPath(rest.mid(slash), QUrl::DecodedMode);
    }
    // A host that QUrl cannot accept leaves the URL invalid or hostless; FullyEncoded
    // percent-encodes the path, so a space becomes "%20".
    return url.isValid() && !url.host().isEmpty() ? url.toString(QUrl::FullyEncoded) : QString();
}
