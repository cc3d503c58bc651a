#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <memory>

#include "CDlgAdvancedConnect.h"
#include "CDlgPrintText.h"
#include "CDlgShareFolder.h"
#include "EventHub.h"
#include "ServerGroupCache.h"
#include "ShareLabFixture.h"
#include "ShareList.h"
#include "ToolPageTable.h"

namespace {

// The Share Folder page on the real redirector: what the user does on the page reaches
// the lab's file servers.
class SharePageLab : public ShareLab {
  protected:
    void SetUp() override {
        ShareLab::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        list_ = std::make_unique<ShareList>(home_.filePath("map.txt"));
        cache_ = std::make_unique<ServerGroupCache>(home_.filePath("Server.txt"));
    }
    void TearDown() override {
        page_.reset();
        ShareLab::TearDown();
    }

    void Add(const QString& local, const QString& remote, ShareEntry::Kind kind) {
        ShareEntry e;
        ASSERT_TRUE(e.SetLocalName(local));
        ASSERT_TRUE(e.SetRemoteName(remote));
        e.SetKind(kind);
        list_->Append(e);
    }
    void Open() {
        page_ = std::make_unique<CDlgShareFolder>(table_, hub_, nullptr, list_.get(), cache_.get());
        Settle();
    }
    // The redirector's calls run on the page's runner; a connect waits on the server.
    void Settle() const {
        QElapsedTimer waited;
        waited.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (page_->Busy() && waited.elapsed() < 60000);
        ASSERT_FALSE(page_->Busy());
    }
    // Advanced Connect on the current entry with `user` and `password`, as the user fills
    // the dialog and taps OK.
    void ConnectAs(const QString& user, const QString& password) {
        page_->OnAdvancedConnect();
        Settle();
        CDlgAdvancedConnect* dialog = page_->AdvancedConnectDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("user")->setText(user);
        dialog->findChild<QLineEdit*>("password")->setText(password);
        emit dialog->OkClicked();
        Settle();
        if (page_->AdvancedConnectDialog() != nullptr) {
            page_->AdvancedConnectDialog()->reject();  // a failed connect leaves it open
        }
    }
    QStringList Boxes() const {
        QStringList texts;
        for (const FakeUiServices::Box& box : platform_.ui.boxes) {
            texts << box.text;
        }
        return texts;
    }

    ToolPageTable table_;
    EventHub hub_;
    std::unique_ptr<ShareList> list_;
    std::unique_ptr<ServerGroupCache> cache_;
    std::unique_ptr<CDlgShareFolder> page_;
};

// The wrong password fails with the server's logon error and leaves the entry failed; the
// right one connects it, and the redirector holds it under the entry's name as alice.
TEST_F(SharePageLab, AdvancedConnectWithTheWrongThenTheRightUser) {
    Add("AliceDocs", "\\\\labsmb1\\alice", ShareEntry::Kind::Folder);
    Open();

    ConnectAs("alice", kBobPassword);
    EXPECT_EQ(list_->Entries()[0].GetStatus(), ShareEntry::StatusFailed);
    ASSERT_EQ(Boxes().size(), 1) << Boxes().join(" | ").toStdString();
    EXPECT_TRUE(Listed().empty());

    platform_.ui.boxes.clear();
    ConnectAs("alice", kAlicePassword);
    EXPECT_EQ(list_->Entries()[0].GetStatus(), ShareEntry::StatusConnected);
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(" | ").toStdString();
    const std::vector<ShareService::Connection> held = Listed();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].local, "AliceDocs");
    EXPECT_EQ(held[0].user, "alice");

    // Disconnect from the page ends it.
    page_->OnDisconnect();
    Settle();
    EXPECT_EQ(list_->Entries()[0].GetStatus(), ShareEntry::StatusDisconnected);
    EXPECT_TRUE(Listed().empty());
}

// Print... on a connected printer entry opens Print Text, whose job goes out through the
// connection as alice, on a printer only she may use.
TEST_F(SharePageLab, PrintGoesToTheLabPrinterThroughAConnectedEntry) {
    const QString jobs = lab_.File("shares/smb1/alicejobs");
    ASSERT_TRUE(QDir(jobs).exists()) << "the lab has no aliceprint share";
    Add("AlicePrinter", "\\\\labsmb1\\aliceprint", ShareEntry::Kind::Printer);
    Open();
    ConnectAs("alice", kAlicePassword);
    ASSERT_EQ(list_->Entries()[0].GetStatus(), ShareEntry::StatusConnected) << Boxes().join(" | ").toStdString();

    // The dialog opens modally: the job is typed and printed from inside it.
    bool printed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CDlgPrintText*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        if (!printed) {
            dialog->TextBox().setPlainText("printed from the Share Folder page");
            dialog->Print();
            printed = true;
        } else if (!dialog->Printing()) {
            dialog->accept();
        }
    });
    poll.start(50);
    page_->OnPrint();
    poll.stop();
    ASSERT_TRUE(printed) << "Print Text did not open";

    const std::map<QString, QByteArray> files = FilesOnceThere(jobs, 1);
    ASSERT_EQ(files.size(), 1u) << "the job never reached the print command";
    EXPECT_TRUE(files.begin()->second.contains("printed from the Share Folder page"));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(" | ").toStdString();
}

}  // namespace
