/*
 * Tests the share browser dialog against a share list and a server-group cache kept in a temporary
 * folder, with the scoped platform's fake redirector answering enumerations. Enumerations run on
 * the dialog's worker, so each action is followed by Settle, which pumps events until Busy() is
 * false. Checks read the rows, the path box, and the fake's recorded calls, message boxes and
 * shell requests. GatedShareService holds an enumeration on a condition variable, so the Stop test
 * can catch the dialog mid-enumeration and then check that the late answer is dropped.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "CDlgBrowseShares.h"
#include "Platform.h"
#include "ScopedPlatform.h"
#include "ServerGroupCache.h"
#include "ShareList.h"

namespace {

using Type = ShareService::Resource::Type;
using Kind = ShareService::Kind;

// The fake redirector with a gate: an enumeration waits until the test opens it.
class GatedShareService : public FakeShareService {
  public:
    // Marks the call as waiting and wakes WaitUntilHeld, then blocks until Open() is called. It
    // runs the plain fake with the lock held, so WaitUntilReturned wakes only once out has been
    // filled.
    Error Enumerate(const QString& path, std::vector<Resource>& out) override {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        waiting_ = false;
        const Error error = FakeShareService::Enumerate(path, out);
        returned_ = true;
        changed_.notify_all();
        return error;
    }
    // Both waits give up silently after 20 seconds, so callers check the outcome themselves, as
    // the Stop test does with Busy().
    void WaitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return waiting_; });
    }
    void WaitUntilReturned() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return returned_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    // The mutex guards all three flags; open_ and returned_ are only ever set, while waiting_ is
    // cleared once the gate opens.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool open_ = false;
    bool returned_ = false;
};

// The dialog on a list and cache of their own, with the fake redirector.
class CDlgBrowseSharesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        list_ = std::make_unique<ShareList>(dir_.filePath("map.txt"));
        cache_ = std::make_unique<ServerGroupCache>(dir_.filePath("Server.txt"));
        // The redirector answers in the letter case it was asked in.
        for (const QString server : {"\\\\SRV", "\\\\srv"}) {
            Shares().resources[server] = {{Type::Folder, server + "\\docs", ""},
                                          {Type::Printer, server + "\\laser", ""},
                                          {Type::Folder, server + "\\hidden$", ""}};
        }
    }
    void TearDown() override { dialog_.reset(); }

    FakeShareService& Shares() { return platform_.shares; }

    // Sizes the dialog to the handheld's 240 x 320 screen, and Settle waits out any enumeration
    // that the history starts at open.
    CDlgBrowseShares& Open(const QStringList& history) {
        dialog_ = std::make_unique<CDlgBrowseShares>(*cache_, history, nullptr, list_.get());
        dialog_->resize(240, 320);
        dialog_->show();
        Settle();
        return *dialog_;
    }
    // Enumerations run on the dialog's worker: events run until it is idle.
    void Settle() const {
        QElapsedTimer waited;
        waited.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (dialog_->Busy() && waited.elapsed() < 20000);
        ASSERT_FALSE(dialog_->Busy());
    }
    QTreeWidget* Rows() const { return dialog_->findChild<QTreeWidget*>("list"); }
    QComboBox* PathBox() const { return dialog_->findChild<QComboBox*>("path"); }
    QPushButton* Button(const char* name) const { return dialog_->findChild<QPushButton*>(name); }
    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < Rows()->topLevelItemCount(); ++i) {
            names << Rows()->topLevelItem(i)->text(0);
        }
        return names;
    }
    void Select(const QString& name) const {
        const QList<QTreeWidgetItem*> found = Rows()->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        Rows()->setCurrentItem(found[0]);
    }
    // Keeps only the enumerate entries, so other redirector calls in the record do not disturb the
    // comparisons.
    QStringList Enumerations() const {
        QStringList calls;
        for (const QString& call : platform_.shares.calls) {
            if (call.startsWith("enumerate")) {
                calls << call;
            }
        }
        return calls;
    }

    QTemporaryDir dir_;
    ScopedPlatform platform_;
    std::unique_ptr<ShareList> list_;
    std::unique_ptr<ServerGroupCache> cache_;
    std::unique_ptr<CDlgBrowseShares> dialog_;
};

TEST_F(CDlgBrowseSharesTest, TopLevelIsTheCacheAndADoubleTapEntersAServer) {
    // Cached servers fill the top level without any enumeration, in name order, with the group in
    // the second column and the row count in the header.
    cache_->Set("\\\\SRV", "LABGROUP");
    cache_->Set("\\\\OTHER", "");
    Open({"\\\\"});
    EXPECT_TRUE(Enumerations().isEmpty());
    EXPECT_EQ(dialog_->Location(), "");
    EXPECT_EQ(Rows()->columnCount(), 2);
    EXPECT_EQ(Names(), (QStringList{"\\\\OTHER", "\\\\SRV"}));
    EXPECT_EQ(Rows()->topLevelItem(1)->text(1), "LABGROUP");
    EXPECT_EQ(Rows()->headerItem()->text(0), "Name - 2");
    EXPECT_TRUE(Button("remove")->isEnabled());

    // Entering a server enumerates it once, switches to one column, shows the server in the path
    // box and leaves out hidden$; Remove works only on cache rows.
    dialog_->OnDoubleTap(Rows()->topLevelItem(1));
    Settle();
    EXPECT_EQ(Enumerations(), (QStringList{"enumerate \\\\SRV"}));
    EXPECT_EQ(dialog_->Location(), "\\\\SRV");
    EXPECT_EQ(PathBox()->currentText(), "\\\\SRV");
    EXPECT_EQ(Rows()->columnCount(), 1);
    EXPECT_EQ(Names(), (QStringList{"\\\\SRV\\docs", "\\\\SRV\\laser"}));
    EXPECT_FALSE(Button("remove")->isEnabled());
    EXPECT_TRUE(platform_.ui.boxes.isEmpty());

    // Up goes back to the servers.
    dialog_->OnUp();
    Settle();
    EXPECT_EQ(dialog_->Location(), "");
    EXPECT_EQ(Names(), (QStringList{"\\\\OTHER", "\\\\SRV"}));
}

TEST_F(CDlgBrowseSharesTest, OpensAtTheServerOfAShareOrAtTheTopWhenItCannotBeListed) {
    // Only the first history entry's server is enumerated. Every history server enters the cache
    // upper-cased with an empty group, and the path box offers each server once, in history order
    // and as written.
    Open({"\\\\srv\\docs", "\\\\far\\x"});
    EXPECT_EQ(Enumerations(), (QStringList{"enumerate \\\\srv"}));
    EXPECT_EQ(Names(), (QStringList{"\\\\srv\\docs", "\\\\srv\\laser"}));
    // The history's servers became known, and the path box offers where they are.
    EXPECT_EQ(cache_->Groups(), (std::map<QString, QString>{{"\\\\FAR", ""}, {"\\\\SRV", ""}}));
    ASSERT_EQ(PathBox()->count(), 2);
    EXPECT_EQ(PathBox()->itemText(0), "\\\\srv");
    EXPECT_EQ(PathBox()->itemText(1), "\\\\far");

    dialog_.reset();
    Shares().calls.clear();
    // The queued error fails the next enumeration. One message box names the server, and the
    // dialog falls back to the top level, whose cache now also holds GONE.
    Shares().enumerateErrors.push_back(Error::Documented(ShareService::kErrorBadNetPath));
    Open({"\\\\gone\\x"});
    EXPECT_EQ(Enumerations(), (QStringList{"enumerate \\\\gone"}));
    ASSERT_EQ(platform_.ui.boxes.size(), 1);
    EXPECT_TRUE(platform_.ui.boxes[0].text.startsWith("\\\\gone ")) << platform_.ui.boxes[0].text.toStdString();
    EXPECT_EQ(dialog_->Location(), "");
    EXPECT_EQ(Names(), (QStringList{"\\\\FAR", "\\\\GONE", "\\\\SRV"}));
}

TEST_F(CDlgBrowseSharesTest, OkOnAServerEntersItAndOnAShareClosesWithItsKindAndTheRows) {
    cache_->Set("\\\\SRV", "");
    Open({});
    Select("\\\\SRV");
    // OK on a server row enters that server instead of closing the dialog.
    dialog_->OnOk();
    Settle();
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->Location(), "\\\\SRV");

    Select("\\\\SRV\\laser");
    // OK on a share accepts; Path and Kind come from the selected row, and History is the shares
    // that were listed.
    dialog_->OnOk();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(dialog_->Path(), "\\\\SRV\\laser");
    EXPECT_EQ(dialog_->Kind(), Kind::Printer);
    EXPECT_EQ(dialog_->History(), (QStringList{"\\\\SRV\\docs", "\\\\SRV\\laser"}));
}

TEST_F(CDlgBrowseSharesTest, GoOpensAShareInTheFileManager) {
    ShareEntry connected;
    connected.SetLocalName("Docs");
    connected.SetRemoteName("\\\\srv\\DOCS");
    // The list holds the share under another letter case, so Go on the browsed docs row still
    // finds it and opens its local network folder.
    connected.SetStatus(ShareEntry::StatusConnected);
    list_->Append(connected);
    Open({"\\\\srv\\x"});
    // A connected share opens in the NETWORK folder, another one by its URL.
    Select("\\\\srv\\docs");
    dialog_->OnGo();
    EXPECT_EQ(platform_.shell.folders, (QStringList{"/run/user/1000/corvinet/NETWORK/Docs"}));
    // A share not in the list goes to the shell as an smb URL, with backslashes turned to slashes
    // and the space percent-encoded; the new row appears only after Refresh enumerates again.
    Shares().resources["\\\\srv"].push_back({Type::Folder, "\\\\srv\\my files", ""});
    dialog_->OnRefresh();
    Settle();
    Select("\\\\srv\\my files");
    dialog_->OnGo();
    EXPECT_TRUE(platform_.shell.opened.contains("smb://srv/my%20files"))
        << platform_.shell.opened.join(' ').toStdString();
    // Another path typed into the box is gone to instead.
    Shares().resources["\\\\far"] = {{Type::Folder, "\\\\far\\x", ""}};
    // With another path typed in the box, Go enumerates that path instead of opening the selected
    // row.
    PathBox()->setEditText("\\\\far");
    dialog_->OnGo();
    Settle();
    EXPECT_EQ(dialog_->Location(), "\\\\far");
    EXPECT_EQ(Names(), (QStringList{"\\\\far\\x"}));
}

TEST_F(CDlgBrowseSharesTest, RemoveForgetsTheServerAndSavesTheFile) {
    cache_->Set("\\\\A", "G");
    cache_->Set("\\\\B", "");
    Open({});
    Select("\\\\A");
    dialog_->OnRemove();
    Settle();
    EXPECT_EQ(Names(), (QStringList{"\\\\B"}));
    // A fresh cache loaded from the same file shows that the removal was saved, not only dropped
    // from the rows.
    ServerGroupCache saved(dir_.filePath("Server.txt"));
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.Groups(), (std::map<QString, QString>{{"\\\\B", ""}}));
}

TEST_F(CDlgBrowseSharesTest, StopGivesAHungEnumerationUpAndKeepsTheList) {
    GatedShareService gated;
    gated.resources = Shares().resources;
    // The gated copy replaces the redirector through Platform::Current(), so the enumeration that
    // OK starts blocks in the worker.
    Platform::Current().shares = &gated;
    cache_->Set("\\\\SRV", "");
    Open({});
    Select("\\\\SRV");
    dialog_->OnOk();
    gated.WaitUntilHeld();
    ASSERT_TRUE(dialog_->Busy());
    EXPECT_EQ(Button("cancel")->text(), "Stop");
    EXPECT_FALSE(Button("ok")->isEnabled());
    EXPECT_EQ(platform_.ui.waitDepth, 1);

    // Escape: the enumeration is given up, the dialog stays with its list.
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog_->Busy());
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(platform_.ui.waitDepth, 0);
    EXPECT_EQ(Button("cancel")->text(), "Cancel");
    EXPECT_EQ(dialog_->Location(), "");
    EXPECT_EQ(Names(), (QStringList{"\\\\SRV"}));
    // The late answer is dropped: the abandoned worker posts nothing.
    gated.Open();
    gated.WaitUntilReturned();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog_->Location(), "");
    EXPECT_EQ(Names(), (QStringList{"\\\\SRV"}));
    // The dialog is destroyed here, while gated, which the redirector pointer refers to, is still
    // in scope.
    dialog_.reset();
}

}  // namespace
