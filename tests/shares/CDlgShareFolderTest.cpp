/*
 * Tests the share-folder page against a fake redirector, fake UI services and a fake registry, all
 * reached through ScopedPlatform. Each test fills a ShareList and a ServerGroupCache stored in a
 * temporary folder, opens the page over them, drives its widgets or slots, and then checks the
 * list's entries, the rows shown, the message boxes and the redirector's recorded calls. The
 * redirector's work runs on the page's runner, so every step that can reach it is followed by
 * Settle, which pumps events until the page is idle. Modal dialogs are answered by polling timers
 * set up before the step that opens them, because the test cannot act while a dialog's own loop
 * runs.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "CDlgAdvancedConnect.h"
#include "CDlgBrowseShares.h"
#include "CDlgShareFolder.h"
#include "Error.h"
#include "EventHub.h"
#include "Platform.h"
#include "RegistryValues.h"
#include "ScopedPlatform.h"
#include "ServerGroupCache.h"
#include "ShareList.h"
#include "ToolPageTable.h"

namespace {

using Status = ShareEntry::Status;
using Answer = UiServices::Answer;

// The page on a list and cache of their own, with the fake redirector.
class CDlgShareFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before the body runs; each test gets its own list and
        // cache files in dir_.
        ASSERT_TRUE(dir_.isValid());
        list_ = std::make_unique<ShareList>(dir_.filePath("map.txt"));
        cache_ = std::make_unique<ServerGroupCache>(dir_.filePath("Server.txt"));
    }
    // The page is given the fixture's table, hub, list and cache, so it is dropped while they are
    // still alive.
    void TearDown() override { page_.reset(); }

    FakeShareService& Shares() { return platform_.shares; }
    FakeUiServices& Ui() { return platform_.ui; }

    // Adds an entry to the list only; the page is opened afterwards and reads the list then.
    void Add(const QString& local, const QString& remote, Status status = Status::StatusNew,
             ShareEntry::Kind kind = ShareEntry::Kind::Folder) {
        ShareEntry e;
        // The setters report whether a name is accepted, so a rejected name fails the test here
        // rather than later.
        ASSERT_TRUE(e.SetLocalName(local));
        ASSERT_TRUE(e.SetRemoteName(remote));
        e.SetStatus(status);
        e.SetKind(kind);
        list_->Append(e);
        // A connected entry is also registered with the fake redirector, with an empty third
        // field, so list and redirector agree when the page opens.
        if (status == Status::StatusConnected) {
            Shares().connections.push_back({local, remote, {}, kind});
        }
    }
    CDlgShareFolder& Open() {
        page_ = std::make_unique<CDlgShareFolder>(table_, hub_, nullptr, list_.get(), cache_.get());
        // 240 by 320 is the narrow size the button-layout test also uses.
        page_->resize(240, 320);
        // The page's first reads from the redirector must finish before a test looks at rows or
        // statuses.
        Settle();
        return *page_;
    }
    // The redirector's calls run on the page's runner: events run until it is idle.
    void Settle() const {
        QElapsedTimer waited;
        waited.start();
        // Events are pumped in 20 ms slices for up to 20 seconds; a page still busy after that
        // fails the test.
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (page_->Busy() && waited.elapsed() < 20000);
        ASSERT_FALSE(page_->Busy());
    }

    template <class T>
    T* Find(const char* name) const {
        T* widget = page_->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* Local() const { return Find<QLineEdit>("local"); }
    QComboBox* Remote() const { return Find<QComboBox>("remote"); }
    QTreeWidget* Rows() const { return Find<QTreeWidget>("list"); }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
    QStringList Column(int column) const {
        QStringList texts;
        for (int i = 0; i < Rows()->topLevelItemCount(); ++i) {
            texts.append(Rows()->topLevelItem(i)->text(column));
        }
        return texts;
    }
    QStringList Headings() const {
        return {Rows()->headerItem()->text(0), Rows()->headerItem()->text(1), Rows()->headerItem()->text(2)};
    }
    QStringList BoxTexts() const {
        QStringList texts;
        for (const FakeUiServices::Box& box : platform_.ui.boxes) {
            texts << box.text;
        }
        return texts;
    }
    // The redirector's connects and disconnects, without the reads between them.
    QStringList ConnectionCalls() const {
        QStringList calls;
        for (const QString& call : platform_.shares.calls) {
            // Calls whose text starts with "connect" or "disconnect" are kept; the forced form
            // "disconnect!" also passes.
            if (call.startsWith("connect") || call.startsWith("disconnect")) {
                calls << call;
            }
        }
        return calls;
    }
    // Types into the Local edit and finishes it with Enter, as the user does.
    void TypeLocal(const QString& text) const {
        Local()->setFocus();
        // Selecting everything first makes the typed text replace the old name rather than add to
        // it.
        Local()->selectAll();
        QTest::keyClicks(Local(), text);
        // Return finishes the edit, which is when the page applies it to the entry and may
        // disconnect.
        QTest::keyClick(Local(), Qt::Key_Return);
        Settle();
    }
    // Closes the next modal dialog once it is open, as the user's OK or Cancel would.
    void AnswerDialog(bool accept) {
        // The timer is a child of the page, so it dies with the page; it must be started before
        // the action that opens the dialog.
        auto* poll = new QTimer(page_.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, accept] {
            // The poll fires every 20 ms until a modal dialog is active, then closes it once and
            // deletes itself.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                accept ? dialog->accept() : dialog->reject();
                poll->deleteLater();
            }
        });
        poll->start(20);
    }
    void Click(const char* name) const {
        // A real mouse click goes through the button's signal, just as the user's would.
        QTest::mouseClick(Button(name), Qt::LeftButton);
        Settle();
    }

    QTemporaryDir dir_;
    ScopedPlatform platform_;
    ToolPageTable table_;
    EventHub hub_;
    std::unique_ptr<ShareList> list_;
    std::unique_ptr<ServerGroupCache> cache_;
    std::unique_ptr<CDlgShareFolder> page_;
};

TEST_F(CDlgShareFolderTest, ShowsTheListAndTheFirstEntryAndAdoptsWhatTheRedirectorHolds) {
    Add("docs", "\\\\srv\\docs", Status::StatusConnected);
    Add("print", "\\\\srv\\laser", Status::StatusNew, ShareEntry::Kind::Printer);
    ASSERT_TRUE(cache_->Set("\\\\SRV", "WORKGROUP"));
    // The redirector lost "docs" and holds a connection the list does not name.
    Shares().connections = {{"music", "\\\\nas\\music", "alice", ShareEntry::Kind::Folder}};
    Open();

    EXPECT_EQ(page_->windowTitle(), "Share Folder");
    // The unknown connection is adopted as a third entry, after the list's own.
    EXPECT_EQ(Column(0), (QStringList{"docs", "print", "music"}));
    // Groups are looked up by server, "\\srv" matching the cache's "\\SRV" whatever the case; the
    // music server has no cached group.
    EXPECT_EQ(Column(2), (QStringList{"WORKGROUP", "WORKGROUP", ""}));
    EXPECT_EQ(Headings()[0], "Local - 3");
    // An entry the redirector no longer holds is marked disconnected, and the adopted one is
    // connected.
    EXPECT_EQ(list_->Entries()[0].GetStatus(), Status::StatusDisconnected);
    EXPECT_EQ(list_->Entries()[2].GetStatus(), Status::StatusConnected);
    EXPECT_EQ(page_->Current(), 0u);
    EXPECT_EQ(Local()->text(), "docs");
    EXPECT_EQ(Remote()->currentText(), "\\\\srv\\docs");
    QStringList offered;
    for (int i = 0; i < Remote()->count(); ++i) {
        offered << Remote()->itemText(i);
    }
    // The Remote box offers each entry's remote name, in list order.
    EXPECT_EQ(offered, (QStringList{"\\\\srv\\docs", "\\\\srv\\laser", "\\\\nas\\music"}));
}

// Free names are checked without regard to case: "SHARE" and "share1" are taken, so the third New
// gets "Share2".
TEST_F(CDlgShareFolderTest, NewTakesTheFirstFreeShareNameWhateverTheCase) {
    Open();
    Click("new");
    EXPECT_EQ(Local()->text(), "Share");
    EXPECT_EQ(Remote()->currentText(), "\\\\");
    EXPECT_EQ(Headings()[0], "Local - 1");
    // The fields reach the entry before the next one is made.
    Local()->setText("SHARE");
    Remote()->setCurrentText("\\\\srv\\one");
    Click("new");
    Local()->setText("share1");
    Click("new");
    EXPECT_EQ(Column(0), (QStringList{"SHARE", "share1", "Share2"}));
    EXPECT_EQ(Local()->text(), "Share2");
    EXPECT_EQ(Headings()[0], "Local - 3");
    EXPECT_EQ(list_->Entries()[0].RemoteName(), "\\\\srv\\one");
    EXPECT_EQ(list_->Entries()[1].RemoteName(), "\\\\");
}

// Connect with both fields empty reports the local name first; a later Connect and a New each
// report the empty remote name, and nothing is connected or added.
TEST_F(CDlgShareFolderTest, ValidationStopsTheActionWithTheFirstEmptyName) {
    Add("docs", "\\\\srv\\docs");
    Open();
    Local()->clear();
    Remote()->setCurrentText({});
    Click("connect");
    Remote()->setCurrentText({});
    Local()->setText("docs");
    Click("connect");
    Click("new");
    EXPECT_EQ(BoxTexts(), (QStringList{"The Local Name can not be empty!", "The Remote Name can not be empty!",
                                       "The Remote Name can not be empty!"}));
    EXPECT_EQ(Ui().boxes[0].icon, UiServices::Icon::Error);
    EXPECT_TRUE(ConnectionCalls().isEmpty());
    EXPECT_EQ(list_->Entries().size(), 1u);
}

// Typing alone leaves the connected share alone; only the finished edit disconnects it and marks
// it changed.
TEST_F(CDlgShareFolderTest, AnEditReachesAConnectedEntryOnlyWhenFinished) {
    Add("docs", "\\\\srv\\docs", Status::StatusConnected);
    Open();
    Local()->setFocus();
    QTest::keyClicks(Local(), "2");
    Settle();
    // Still typing: the share stays connected.
    EXPECT_TRUE(ConnectionCalls().isEmpty());
    EXPECT_EQ(list_->Entries()[0].GetStatus(), Status::StatusConnected);

    QTest::keyClick(Local(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(ConnectionCalls(), (QStringList{"disconnect docs"}));
    EXPECT_EQ(list_->Entries()[0].LocalName(), "docs2");
    EXPECT_EQ(list_->Entries()[0].GetStatus(), Status::StatusChanged);
    EXPECT_EQ(Column(0), (QStringList{"docs2"}));
}

TEST_F(CDlgShareFolderTest, AnEditOfAShareWithOpenFilesAsksAndNoKeepsItAsItWas) {
    Add("docs", "\\\\srv\\docs", Status::StatusConnected);
    Open();
    // The fake's next disconnect fails with open files, which leads the page to ask a question.
    Shares().disconnectErrors = {Error::Documented(ShareService::kErrorOpenFiles)};
    Ui().answers = {Answer::No};
    TypeLocal("other");
    EXPECT_EQ(ConnectionCalls(), (QStringList{"disconnect docs"}));
    EXPECT_EQ(BoxTexts(),
              (QStringList{"Some shared resouce are used by application now, would like to disconnect it anyway?"}));
    EXPECT_EQ(list_->Entries()[0].LocalName(), "docs");
    EXPECT_EQ(list_->Entries()[0].GetStatus(), Status::StatusConnected);
    // After No, the edit goes back to the old name, just as the entry does.
    EXPECT_EQ(Local()->text(), "docs");

    // Yes ends it by force.
    Shares().disconnectErrors = {Error::Documented(ShareService::kErrorOpenFiles)};
    Ui().answers = {Answer::Yes};
    TypeLocal("other");
    // The second edit's plain disconnect fails again; Yes then forces it, shown by the "!" form.
    EXPECT_EQ(ConnectionCalls(), (QStringList{"disconnect docs", "disconnect docs", "disconnect! docs"}));
    EXPECT_EQ(list_->Entries()[0].LocalName(), "other");
    EXPECT_EQ(list_->Entries()[0].GetStatus(), Status::StatusChanged);
}

// status is the first entry's starting status, disconnect the errors the fake returns in turn,
// answers the replies queued for questions, and removed the expected outcome.
struct RemoveCase {
    const char* name;
    Status status;
    std::vector<Error> disconnect;
    QList<Answer> answers;
    bool removed;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const RemoveCase& c, std::ostream* out) {
    *out << c.name;
}

class RemoveTest : public CDlgShareFolderTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveTest, RemoveKeepsAShareTheRedirectorStillHolds) {
    const RemoveCase& c = GetParam();
    Add("docs", "\\\\srv\\docs", c.status);
    Add("music", "\\\\nas\\music");
    Open();
    // The fake takes the errors one per disconnect call, in order.
    Shares().disconnectErrors = {c.disconnect.begin(), c.disconnect.end()};
    Ui().answers = c.answers;
    Click("remove");
    EXPECT_EQ(Column(0), (c.removed ? QStringList{"music"} : QStringList{"docs", "music"}));
    EXPECT_EQ(list_->Entries().size(), c.removed ? 1u : 2u);
    EXPECT_EQ(Local()->text(), c.removed ? "music" : "docs");
    EXPECT_EQ(Headings()[0], c.removed ? "Local - 1" : "Local - 2");
    if (c.removed) {
        // Stored at once, not only at exit.
        ShareList stored(list_->Path());
        ASSERT_TRUE(stored.Load());
        EXPECT_EQ(stored.Entries().size(), 1u);
    }
}

// A clean disconnect and a never-connected share are both removed; open files with No, or an
// unexpected network error with no question asked, keep the share; open files with Yes forces it
// off.
INSTANTIATE_TEST_SUITE_P(Outcomes, RemoveTest,
                         ::testing::Values(RemoveCase{"Disconnected", Status::StatusConnected, {}, {}, true},
                                           RemoveCase{"NeverConnected", Status::StatusNew, {}, {}, true},
                                           RemoveCase{"OpenFilesAndNo",
                                                      Status::StatusConnected,
                                                      {Error::Documented(ShareService::kErrorOpenFiles)},
                                                      {Answer::No},
                                                      false},
                                           RemoveCase{"OpenFilesAndYes",
                                                      Status::StatusConnected,
                                                      {Error::Documented(ShareService::kErrorOpenFiles)},
                                                      {Answer::Yes},
                                                      true},
                                           RemoveCase{"ServerGone",
                                                      Status::StatusConnected,
                                                      {Error::Documented(ShareService::kErrorUnexpectedNetwork)},
                                                      {},
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CDlgShareFolderTest, ConnectKeepsTheRedirectorsOutcomeAndShowsItsErrors) {
    Add("docs", "\\\\srv\\docs");
    Add("used", "\\\\srv\\used");
    Open();
    Click("connect");
    EXPECT_EQ(list_->Entries()[0].GetStatus(), Status::StatusConnected);

    // Already assigned: shown, and still connected.
    Rows()->setCurrentItem(Rows()->topLevelItem(1));
    Settle();
    // Already assigned is reported in a box, yet the entry still counts as connected.
    Shares().connectErrors = {Error::Documented(ShareService::kErrorAlreadyAssigned)};
    Click("connect");
    EXPECT_EQ(list_->Entries()[1].GetStatus(), Status::StatusConnected);
    ASSERT_EQ(Ui().boxes.size(), 1);

    // A logon failure marks the entry failed and adds a second box.
    Shares().connectErrors = {Error::Documented(ShareService::kErrorLogonFailure)};
    Click("connect");
    EXPECT_EQ(list_->Entries()[1].GetStatus(), Status::StatusFailed);
    EXPECT_EQ(Ui().boxes.size(), 2);
    // The last word of each call is the user name, empty here, hence the trailing space.
    EXPECT_EQ(ConnectionCalls(), (QStringList{"connect docs \\\\srv\\docs ", "connect used \\\\srv\\used ",
                                              "connect used \\\\srv\\used "}));
}

TEST_F(CDlgShareFolderTest, HeadingTapsSortTheRowsAndMarkTheColumn) {
    Add("b", "\\\\srv2\\x");
    Add("a", "\\\\srv1\\z");
    Add("C", "\\\\srv1\\y");
    ASSERT_TRUE(cache_->Set("\\\\SRV1", "ZED"));
    ASSERT_TRUE(cache_->Set("\\\\SRV2", "ALPHA"));
    Open();
    QHeaderView* header = Rows()->header();

    // Emitting sectionClicked stands in for a tap on the heading; local names sort without regard
    // to case, so "C" comes after "b".
    emit header->sectionClicked(0);
    EXPECT_EQ(Column(0), (QStringList{"a", "b", "C"}));
    // The sorted column's heading gets "+" for ascending and "-" for descending, and keeps its row
    // count.
    EXPECT_EQ(Headings(), (QStringList{"+Local - 3", "Remote", "Group"}));
    emit header->sectionClicked(0);
    EXPECT_EQ(Column(0), (QStringList{"C", "b", "a"}));
    EXPECT_EQ(Headings(), (QStringList{"-Local - 3", "Remote", "Group"}));
    // Another column keeps the direction.
    emit header->sectionClicked(1);
    EXPECT_EQ(Column(1), (QStringList{"\\\\srv2\\x", "\\\\srv1\\z", "\\\\srv1\\y"}));
    EXPECT_EQ(Headings(), (QStringList{"Local - 3", "-Remote", "Group"}));
    // The workgroup, then the remote name.
    emit header->sectionClicked(2);
    // The first tap keeps the descending order and the second makes it ascending: ALPHA (b) before
    // ZED, then within ZED "\\srv1\y" (C) before "\\srv1\z" (a).
    emit header->sectionClicked(2);
    EXPECT_EQ(Column(0), (QStringList{"b", "C", "a"}));
    EXPECT_EQ(Headings(), (QStringList{"Local - 3", "Remote", "+Group"}));

    // The current entry follows its row; New drops the mark and leaves the order.
    Rows()->setCurrentItem(Rows()->topLevelItem(2));
    Settle();
    EXPECT_EQ(Local()->text(), "a");
    Click("new");
    EXPECT_EQ(Column(0), (QStringList{"b", "C", "a", "Share"}));
    EXPECT_EQ(Headings(), (QStringList{"Local - 4", "Remote", "Group"}));
}

TEST_F(CDlgShareFolderTest, ControlsFollowTheNetworkFolderAndTheList) {
    struct Case {
        bool folder;
        bool rows;
        bool newEnabled;
        bool othersEnabled;
    };
    // Each case gives folder switch, rows present, New enabled, other controls enabled: New needs
    // only the network folder, while the rest also need a row.
    for (const Case& c : {Case{false, true, false, false}, Case{true, false, true, false}, Case{true, true, true, true},
                          Case{false, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "folder " << c.folder << " rows " << c.rows);
        // The page holds the old list, so it is dropped before that list is replaced.
        page_.reset();
        list_ = std::make_unique<ShareList>(dir_.filePath("map.txt"));
        Shares().connections.clear();
        if (c.rows) {
            Add("docs", "\\\\srv\\docs");
        }
        Shares().networkFolderEnabled = c.folder;
        Open();
        EXPECT_EQ(Find<QCheckBox>("folder")->isChecked(), c.folder);
        EXPECT_EQ(Button("new")->isEnabled(), c.newEnabled);
        for (const char* name : {"remove", "disconnect", "connect", "advanced"}) {
            EXPECT_EQ(Button(name)->isEnabled(), c.othersEnabled) << name;
        }
        EXPECT_EQ(Rows()->isEnabled(), c.othersEnabled);
        EXPECT_EQ(Local()->isEnabled(), c.othersEnabled);
        EXPECT_EQ(Remote()->isEnabled(), c.othersEnabled);
    }
}

TEST_F(CDlgShareFolderTest, SwitchingTheNetworkFolderOnAndCancellingTurnsItOffAgain) {
    Shares().networkFolderEnabled = false;
    Add("docs", "\\\\srv\\docs");
    Open();
    // The Configure Network Folder dialog opens; the user cancels it.
    AnswerDialog(false);
    page_->OnNetworkFolderSwitch(true);
    Settle();
    EXPECT_TRUE(Shares().calls.contains("folder on"));
    // Cancelling switches the folder on and then off again, with no restart.
    EXPECT_EQ(Shares().calls.filter("folder").last(), "folder off");
    EXPECT_FALSE(Find<QCheckBox>("folder")->isChecked());
    EXPECT_FALSE(Button("new")->isEnabled());
    EXPECT_FALSE(Shares().calls.contains("restart"));

    // Reset: the name goes to the redirector's settings, which restarts.
    AnswerDialog(true);
    page_->OnNetworkFolderSwitch(true);
    Settle();
    EXPECT_TRUE(Find<QCheckBox>("folder")->isChecked());
    EXPECT_TRUE(Button("new")->isEnabled());
    EXPECT_TRUE(Shares().calls.contains("restart"));
    // After OK, the redirector restarts and CheckNetworkFolder reads the setting as on.
    EXPECT_TRUE(CheckNetworkFolder());
}

TEST_F(CDlgShareFolderTest, ASwitchWhoseSettingCannotBeWrittenStaysAsItWas) {
    Open();
    QCheckBox* autoDetect = Find<QCheckBox>("autodetect");
    ASSERT_FALSE(autoDetect->isChecked());
    platform_.registry.failWrites = true;
    // The click lands 5 pixels from the left edge, on the box's check mark rather than its
    // caption.
    QTest::mouseClick(autoDetect, Qt::LeftButton, {}, QPoint(5, autoDetect->height() / 2));
    // With the registry write failing, the box reverts to unchecked and a message names the
    // setting.
    EXPECT_FALSE(autoDetect->isChecked());
    ASSERT_EQ(Ui().boxes.size(), 1);
    EXPECT_TRUE(Ui().boxes[0].text.contains("Auto Detect Connetion"));
    platform_.registry.failWrites = false;
    QTest::mouseClick(autoDetect, Qt::LeftButton, {}, QPoint(5, autoDetect->height() / 2));
    EXPECT_TRUE(autoDetect->isChecked());
    EXPECT_TRUE(AutoDetectConnection());
}

TEST_F(CDlgShareFolderTest, DoubleTapConnectsThenBrowsesTheNetworkFolder) {
    Add("docs", "\\\\srv\\docs");
    Open();
    // The first open connects the share; the second, now connected, opens the shell at the network
    // folder's "docs" path.
    page_->OnOpen(0);
    Settle();
    EXPECT_EQ(ConnectionCalls(), (QStringList{"connect docs \\\\srv\\docs "}));
    page_->OnOpen(0);
    EXPECT_EQ(platform_.shell.folders, (QStringList{Shares().networkFolder + "/docs"}));

    QMenu menu;
    page_->FillRowMenu(menu, 0);
    QStringList items;
    for (QAction* a : menu.actions()) {
        // Separators show as "-" and disabled actions get " (off)", so the list checks order and
        // state at once.
        items << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (off)"));
    }
    // A folder share offers no Print...
    EXPECT_EQ(items, (QStringList{"Connect", "Disconnect", "-", "Browse", "-", "About", "Exit"}));
}

// Every field is found by its caption, as a screen reader or a test driving the window
// through the accessibility tree finds it.
std::multimap<QString, QAccessible::Role> AccessibleNames(QWidget* root) {
    std::multimap<QString, QAccessible::Role> names;
    // The walk is held in a std::function so the lambda can call itself; a multimap keeps repeated
    // captions, such as a label and the edit it names.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (node == nullptr) {
            return;
        }
        if (!node->text(QAccessible::Name).isEmpty()) {
            names.emplace(node->text(QAccessible::Name), node->role());
        }
        for (int i = 0; i < node->childCount(); ++i) {
            walk(node->child(i));
        }
    };
    walk(QAccessible::queryAccessibleInterface(root));
    return names;
}

// Every button shows its whole caption: in one row on a desktop, in two on a handheld's
// 240 pixels.
TEST_F(CDlgShareFolderTest, TheButtonsKeepTheirCaptionsWholeOnANarrowScreen) {
    Add("docs", "\\\\srv\\docs");
    Open();
    for (const int width : {240, 800}) {
        SCOPED_TRACE(width);
        page_->resize(width, width == 240 ? 320 : 600);
        // The page must be shown and its events processed before the layout gives the buttons
        // their sizes and places.
        page_->show();
        QCoreApplication::processEvents();
        for (const char* name : {"new", "remove", "disconnect", "connect", "advanced"}) {
            QPushButton* b = Button(name);
            // Each button must be at least its caption's width plus 8 pixels.
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8) << name;
        }
        // At 240 pixels, Connect drops below New; at 800, they share one row.
        const bool twoRows = Button("connect")->y() > Button("new")->y();
        EXPECT_EQ(twoRows, width == 240);
    }
}

bool HasRole(const std::multimap<QString, QAccessible::Role>& names, const QString& name, QAccessible::Role role) {
    // Captions can repeat, so every node with the name is checked for the role.
    const auto [from, to] = names.equal_range(name);
    return std::any_of(from, to, [&](const auto& entry) { return entry.second == role; });
}

TEST_F(CDlgShareFolderTest, ThePageAndAdvancedConnectNameTheirFieldsByTheirCaptions) {
    Add("docs", "\\\\srv\\docs");
    Open();
    page_->show();
    const std::multimap<QString, QAccessible::Role> page = AccessibleNames(page_.get());
    for (const char* name :
         {"Local:", "Remote:", "New", "Remove", "Disconnect", "Connect", "Advanced Connect", "Network share folder",
          "File explorer plug-in", "Auto detect network share connections"}) {
        EXPECT_TRUE(page.count(name)) << name;
    }
    // The edit itself, not only its label.
    EXPECT_TRUE(HasRole(page, "Local:", QAccessible::EditableText));

    // Advanced Connect opens a dialog that the test reaches through AdvancedConnectDialog and
    // shows itself.
    page_->OnAdvancedConnect();
    Settle();
    ASSERT_NE(page_->AdvancedConnectDialog(), nullptr);
    page_->AdvancedConnectDialog()->show();
    const std::multimap<QString, QAccessible::Role> dialog = AccessibleNames(page_->AdvancedConnectDialog());
    for (const char* name : {"User:", "Password:", "Group:", "Default domain:", "Primary controller:"}) {
        EXPECT_TRUE(dialog.count(name)) << name;
    }
    EXPECT_TRUE(HasRole(dialog, "User:", QAccessible::EditableText));
    EXPECT_TRUE(HasRole(dialog, "Password:", QAccessible::EditableText));
}

// closeExisting is the dialog's check box state; calls is the exact connect and disconnect
// sequence expected.
struct AdvancedCase {
    const char* name;
    bool closeExisting;
    QStringList calls;
};

void PrintTo(const AdvancedCase& c, std::ostream* out) {
    *out << c.name;
}

class AdvancedConnectTest : public CDlgShareFolderTest, public ::testing::WithParamInterface<AdvancedCase> {};

TEST_P(AdvancedConnectTest, TheSequenceDisconnectsWaitsAndConnectsWithTheNewLogin) {
    const AdvancedCase& c = GetParam();
    // "a" and "b" are on the same server in different case, "other" is on another server, and
    // "idle" is not connected.
    Add("a", "\\\\srv\\a", Status::StatusConnected);
    Add("other", "\\\\nas\\o", Status::StatusConnected);
    Add("b", "\\\\SRV\\b", Status::StatusConnected);
    Add("idle", "\\\\srv\\idle");
    Open();
    page_->OnAdvancedConnect();
    Settle();
    CDlgAdvancedConnect* dialog = page_->AdvancedConnectDialog();
    ASSERT_NE(dialog, nullptr);
    AdvancedConnectFields fields = dialog->Fields();
    // The dialog opens on the current entry, the first one.
    EXPECT_EQ(fields.localName, "a");
    EXPECT_EQ(fields.remoteName, "\\\\srv\\a");
    // The dialog's boxes, as the user fills them.
    for (auto [name, text] : {std::pair{"user", "alice"}, std::pair{"password", "secret"}, std::pair{"group", "LAB"},
                              std::pair{"wait", "1"}}) {
        QLineEdit* edit = dialog->findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr) << name;
        edit->setText(text);
    }
    auto* close = dialog->findChild<QCheckBox*>("closeExisting");
    ASSERT_NE(close, nullptr);
    close->setChecked(c.closeExisting);
    // Emitting OkClicked runs the whole sequence without a click on the dialog.
    emit dialog->OkClicked();
    Settle();

    // Off forces off and reconnects only "a"; On also does "b" on the same server, with all
    // disconnects before any connect. "other" and "idle" are never touched.
    EXPECT_EQ(ConnectionCalls(), c.calls);
    // Every password the fake received must be the one typed.
    for (int i = 0; i < Shares().passwords.size(); ++i) {
        EXPECT_EQ(Shares().passwords[i], "secret");
    }
    EXPECT_EQ(list_->Entries()[0].GetStatus(), Status::StatusConnected);
    EXPECT_EQ(list_->Entries()[2].GetStatus(), Status::StatusConnected);
    // The typed group is stored under the server's cached name and shown in the first row.
    EXPECT_EQ(cache_->Group("\\\\SRV"), "LAB");
    EXPECT_EQ(Column(2)[0], "LAB");
    // Delivers pending deferred deletions so the dialog, closed with deleteLater, is destroyed and
    // the page's pointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page_->AdvancedConnectDialog(), nullptr);  // closed
    // The domain settings were left unchanged, so no restart is asked for.
    EXPECT_FALSE(Shares().calls.contains("restart"));
}

INSTANTIATE_TEST_SUITE_P(CloseExisting, AdvancedConnectTest,
                         ::testing::Values(AdvancedCase{"Off", false, {"disconnect! a", "connect a \\\\srv\\a alice"}},
                                           AdvancedCase{"On",
                                                        true,
                                                        {"disconnect! a", "disconnect! b", "connect a \\\\srv\\a alice",
                                                         "connect b \\\\SRV\\b alice"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CDlgShareFolderTest, AdvancedConnectWritesChangedDomainSettingsAndRestartsWhenAsked) {
    Add("a", "\\\\srv\\a");
    Open();
    page_->OnAdvancedConnect();
    Settle();
    CDlgAdvancedConnect* dialog = page_->AdvancedConnectDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("domain")->setText("CORP");
    // The queued answers, Yes and then Ok, meet the page's questions in that order.
    Ui().answers = {Answer::Yes, Answer::Ok};
    emit dialog->OkClicked();
    Settle();
    EXPECT_EQ(Shares().clientSettings.domain, "CORP");
    EXPECT_TRUE(Shares().calls.contains("restart"));
    // Even a never-connected entry is force-disconnected before it is connected with the new
    // settings.
    EXPECT_EQ(ConnectionCalls(), (QStringList{"disconnect! a", "connect a \\\\srv\\a "}));
}

TEST_F(CDlgShareFolderTest, BrowsingChoosesTheRemoteNameKindAndAFreeLocalName) {
    Add("Share", "\\\\srv\\docs");
    Add("laser", "\\\\other\\x", Status::StatusConnected);
    // Enumerating "\\srv" yields one folder and one printer.
    Shares().resources["\\\\srv"] = {{ShareService::Resource::Type::Folder, "\\\\srv\\docs", ""},
                                     {ShareService::Resource::Type::Printer, "\\\\srv\\laser", ""}};
    Open();
    ASSERT_TRUE(Button("browse")->isEnabled());
    // The dialog opens at the current share's server; the user takes its printer.
    QStringList opened;
    auto* poll = new QTimer(page_.get());
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &opened] {
        auto* dialog = qobject_cast<CDlgBrowseShares*>(QApplication::activeModalWidget());
        // The poll waits until the browse dialog is open and has finished enumerating, then picks
        // the printer row and presses OK.
        if (dialog == nullptr || dialog->Busy()) {
            return;
        }
        poll->stop();
        opened << dialog->Location();
        auto* rows = dialog->findChild<QTreeWidget*>("list");
        for (int i = 0; i < rows->topLevelItemCount(); ++i) {
            if (rows->topLevelItem(i)->text(0) == "\\\\srv\\laser") {
                rows->setCurrentItem(rows->topLevelItem(i));
            }
        }
        dialog->OnOk();
        // If OK did not close the dialog, rejecting it keeps the test from hanging in its loop.
        if (dialog->isVisible()) {
            dialog->reject();
        }
        poll->deleteLater();
    });
    poll->start(20);
    Click("browse");
    // The dialog opens at the current entry's server.
    EXPECT_EQ(opened, (QStringList{"\\\\srv"}));
    // The history came from the current name and the connected share's.
    EXPECT_TRUE(Shares().calls.contains("enumerate \\\\srv"));
    EXPECT_EQ(cache_->Group("\\\\OTHER"), "");
    // The connected share's server joins the cache with an empty group.
    EXPECT_TRUE(cache_->Groups().contains("\\\\OTHER"));

    const ShareEntry& e = list_->Entries()[0];
    EXPECT_EQ(e.RemoteName(), "\\\\srv\\laser");
    EXPECT_EQ(e.GetKind(), ShareEntry::Kind::Printer);
    // "laser" is taken by the other entry, so the first free numbered name, "laser1", is used.
    EXPECT_EQ(e.LocalName(), "laser1");  // "laser" is the other entry's
    EXPECT_EQ(Local()->text(), "laser1");
    EXPECT_EQ(Column(1).value(0), "\\\\srv\\laser");
    // Every row the dialog showed is offered in the Remote box.
    EXPECT_GE(Remote()->findText("\\\\srv\\docs", Qt::MatchFixedString), 0);
    EXPECT_GE(Remote()->findText("\\\\srv\\laser", Qt::MatchFixedString), 0);
    // Browsing only changes the entry; it connects nothing.
    EXPECT_TRUE(ConnectionCalls().isEmpty());
}

}  // namespace
