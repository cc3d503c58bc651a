/*
 * Drives the advanced-connect dialog through its widgets under a scoped fake platform. Each test
 * opens a fresh dialog from an AdvancedConnectFields value, finds children by object name, and
 * checks what Fields() returns, what is enabled and which signals fire. The Group tests script a
 * fake resolver and a fake name-status service through platform_. The slow tests swap in a
 * SlowResolver whose held call shows that the look-up runs off the window's thread. Open replaces
 * dialog_, so each call destroys the previous dialog. The last tests check accessible names and
 * the layout at a handheld's 240 x 320 size.
 */
#include "CDlgAdvancedConnect.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "NodeStatusAnswer.h"
#include "ScopedPlatform.h"
#include "SlowResolver.h"
#include "TestApp.h"

namespace {

// Resolver answers and name-status answers are both keyed by this one address, so a test can check
// that the status request went to the address the resolver gave; inet_addr yields it in network
// byte order.
const uint32_t kServerAddress = inet_addr("198.51.100.10");

// Every field is set away from its default, and the password holds a bar, a space and a non-ASCII
// letter, so a round trip shows any field that is lost or re-encoded. OLDGROUP is the Group value
// that the look-up tests expect to survive when no answer comes.
AdvancedConnectFields Filled() {
    AdvancedConnectFields f;
    f.localName = "docs";
    f.remoteName = "\\\\LabSmb1\\docs";
    f.user = "LABGROUP\\alice";
    f.password = "pa|ss wörd";
    f.group = "OLDGROUP";
    f.kind = ShareEntry::Kind::Printer;
    f.closeExisting = true;
    f.waitSeconds = 5;
    f.domain = "LAB";
    f.controller = "pdc.lab";
    f.clearText = true;
    return f;
}

// Only the names; everything else as a new dialog starts.
AdvancedConnectFields Named(const QString& local, const QString& remote) {
    AdvancedConnectFields f;
    f.localName = local;
    f.remoteName = remote;
    return f;
}

// platform_ is declared before dialog_, so on destruction the dialog goes first, before the fakes
// it may still use.
class CDlgAdvancedConnectTest : public ::testing::Test {
  protected:
    void SetUp() override { TestApp(); }

    // Builds a new dialog, destroying any earlier one, then shows it and waits for exposure.
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros only compile in functions
    // returning void.
    CDlgAdvancedConnect& Open(const AdvancedConnectFields& in = Filled()) {
        dialog_ = std::make_unique<CDlgAdvancedConnect>(in);
        dialog_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        return *dialog_;
    }
    template <class T>
    T* Find(const char* name) const {
        T* widget = dialog_->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
    QCheckBox* Check(const char* name) const { return Find<QCheckBox>(name); }

    // Clicks "Group:" and waits for the look-up to end.
    void LookUpGroup() {
        Button("groupButton")->click();
        // The look-up ends asynchronously, so this polls LookingUpGroup for up to 5 seconds while
        // qWaitFor keeps processing events.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->LookingUpGroup(); }, 5000));
    }

    ScopedPlatform platform_;
    std::unique_ptr<CDlgAdvancedConnect> dialog_;
};

TEST_F(CDlgAdvancedConnectTest, FieldsComeBackAsGivenAndAsEdited) {
    // Round-trips both a fully filled value and a names-only one, so the defaults of a new dialog
    // must come back unchanged too.
    for (const AdvancedConnectFields& in : {Filled(), Named("share", "\\\\srv\\share")}) {
        SCOPED_TRACE(in.localName.toStdString());
        Open(in);
        EXPECT_EQ(dialog_->Fields(), in);
        for (const char* name : {"local", "remote"}) {
            EXPECT_TRUE(Edit(name)->isReadOnly()) << name;
        }
        EXPECT_EQ(Edit("local")->text(), in.localName);
        EXPECT_EQ(Edit("remote")->text(), in.remoteName);
        EXPECT_EQ(Edit("password")->echoMode(), QLineEdit::Password);
    }

    // Starts from empty user, password, domain and controller, so the typed keys make up the whole
    // value; group and wait are set directly and the rest are clicked or typed.
    Open(Named("share", "\\\\srv\\share"));
    QTest::keyClicks(Edit("user"), "bob");
    QTest::keyClicks(Edit("password"), "secret");
    Edit("group")->setText("NEWGROUP");
    Find<QRadioButton>("printer")->click();
    Check("closeExisting")->click();
    Edit("wait")->setText("120");
    QTest::keyClicks(Edit("domain"), "CORP");
    QTest::keyClicks(Edit("controller"), "dc1");
    Check("clearText")->click();
    // Values follow the member order used in Filled: local, remote, user, password, group, kind,
    // closeExisting, waitSeconds, domain, controller, clearText.
    AdvancedConnectFields expected{
        "share", "\\\\srv\\share", "bob", "secret", "NEWGROUP", ShareEntry::Kind::Printer, true,
        120,     "CORP",           "dc1", true};
    EXPECT_EQ(dialog_->Fields(), expected);
    // Typing into the read-only names changes nothing.
    QTest::keyClicks(Edit("local"), "x");
    EXPECT_EQ(dialog_->Fields().localName, "share");
}

TEST_F(CDlgAdvancedConnectTest, TheWaitBoxIsOnlyForClosingConnectionsAndTakesOneToThreeDigits) {
    AdvancedConnectFields in = Filled();
    in.closeExisting = false;
    Open(in);
    // The input has closeExisting false, so the wait box starts disabled and the first click
    // enables it.
    QLineEdit* wait = Edit("wait");
    EXPECT_FALSE(wait->isEnabled());
    Check("closeExisting")->click();
    EXPECT_TRUE(wait->isEnabled());
    // The check box's caption is a label of its own: a tap on it toggles the box too.
    QLabel* caption = nullptr;
    // Matches the caption by its exact text; if several labels matched, the last one found would
    // be used.
    for (QLabel* label : dialog_->findChildren<QLabel*>()) {
        if (label->text() == "Close existing connections for changing user") {
            caption = label;
        }
    }
    ASSERT_NE(caption, nullptr);
    // The box was checked by the click above, so the first tap unchecks it and the second checks
    // it again, proving the label toggles both ways.
    QTest::mouseClick(caption, Qt::LeftButton);
    EXPECT_FALSE(Check("closeExisting")->isChecked());
    EXPECT_FALSE(wait->isEnabled());
    QTest::mouseClick(caption, Qt::LeftButton);
    EXPECT_TRUE(wait->isEnabled());

    // Each case types into an empty box and lists what the box keeps. Digits past three are
    // dropped, so 1234 keeps 123. A lone or leading 0 is refused, so 07 keeps 7. Signs and letters
    // are dropped, so a9b keeps 9.
    const struct {
        const char* typed;
        QString kept;
    } kCases[] = {
        {"45", "45"}, {"999", "999"}, {"1234", "123"}, {"0", ""}, {"07", "7"}, {"-5", "5"}, {"a9b", "9"},
    };
    for (const auto& c : kCases) {
        // Clearing first keeps the cases independent, since the three-digit limit counts what is
        // already in the box.
        wait->clear();
        QTest::keyClicks(wait, c.typed);
        EXPECT_EQ(wait->text(), c.kept) << c.typed;
    }
}

TEST_F(CDlgAdvancedConnectTest, OkAsksForTheConnectAndLeavesTheDialogOpen) {
    Open();
    QSignalSpy ok(dialog_.get(), &CDlgAdvancedConnect::OkClicked);
    // Both the button and Enter emit OkClicked once each, and neither hides the dialog; the
    // running test shows that Finish() is what closes it.
    Button("ok")->click();
    // Enter in a box is OK too.
    QTest::keyClick(Edit("user"), Qt::Key_Return);
    EXPECT_EQ(ok.count(), 2);
    EXPECT_TRUE(dialog_->isVisible());

    // Cancel while idle rejects and hides the dialog without emitting StopClicked.
    QSignalSpy stop(dialog_.get(), &CDlgAdvancedConnect::StopClicked);
    Button("cancel")->click();
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_EQ(stop.count(), 0);
}

TEST_F(CDlgAdvancedConnectTest, WhileRunningEverythingWaitsAndCancelAsksToStop) {
    Open();
    QSignalSpy ok(dialog_.get(), &CDlgAdvancedConnect::OkClicked);
    QSignalSpy stop(dialog_.get(), &CDlgAdvancedConnect::StopClicked);
    dialog_->SetRunning(true);
    for (const char* name : {"user", "password", "group", "wait", "domain", "controller"}) {
        EXPECT_FALSE(Edit(name)->isEnabled()) << name;
    }
    for (const char* name : {"closeExisting", "clearText"}) {
        EXPECT_FALSE(Check(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Find<QRadioButton>("folder")->isEnabled());
    EXPECT_FALSE(Find<QRadioButton>("printer")->isEnabled());
    EXPECT_FALSE(Button("ok")->isEnabled());
    EXPECT_FALSE(Button("groupButton")->isEnabled());
    EXPECT_EQ(Button("cancel")->text(), "Stop");

    // While running, the Stop button, Escape and close() each emit StopClicked, three in all, and
    // none of them hides the dialog. Enter then emits no OkClicked.
    Button("cancel")->click();
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    dialog_->close();
    EXPECT_EQ(stop.count(), 3);
    EXPECT_TRUE(dialog_->isVisible());
    QTest::keyClick(Edit("user"), Qt::Key_Return);
    EXPECT_EQ(ok.count(), 0);

    // ShowWaitSeconds writes the countdown into the wait box even though SetRunning disabled it.
    for (int second = 5; second >= 1; --second) {
        dialog_->ShowWaitSeconds(second);
        EXPECT_EQ(Edit("wait")->text(), QString::number(second));
    }
    // Finish() ends the run by accepting and hiding the dialog.
    dialog_->Finish();
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
}

TEST_F(CDlgAdvancedConnectTest, GroupAsksTheServersNameServiceAndKeepsTheBoxWithoutAnAnswer) {
    const struct {
        const char* what;
        QString remote;
        bool known;     // the resolver knows the server
        bool answers;   // its name service answers a node status request
        QString group;  // the Group box afterwards
    } kCases[] = {
        {"answered", "\\\\LabSmb1\\docs", true, true, "LABGROUP"},
        {"server without a path", "\\\\LabSmb1", true, true, "LABGROUP"},
        {"silent name service", "\\\\LabSmb1\\docs", true, false, "OLDGROUP"},
        {"unknown name", "\\\\LabSmb1\\docs", false, true, "OLDGROUP"},
    };
    // Every case empties the fakes' answers and records first, so calls from the previous case
    // cannot leak in; Open then replaces the dialog.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        platform_.resolver.addresses.clear();
        platform_.resolver.addressQuestions.clear();
        platform_.netbios.answers.clear();
        platform_.netbios.calls.clear();
        if (c.known) {
            platform_.resolver.addresses["LabSmb1"] = kServerAddress;
        }
        if (c.answers) {
            // The answer holds a server entry and a LABGROUP entry, and the dialog is expected to
            // put LABGROUP into the Group box.
            platform_.netbios.answers[kServerAddress] =
                NodeStatusAnswer(0, "\2" + Entry("LABSMB1", 0, 0) + Entry("LABGROUP", 0, 0x80));
        }
        AdvancedConnectFields in = Filled();
        in.remoteName = c.remote;
        Open(in);
        LookUpGroup();
        EXPECT_EQ(Edit("group")->text(), c.group);
        // In every case the resolver is asked once, for the bare server name without backslashes
        // or a share path. The status request goes out only when the resolver knew an address.
        EXPECT_EQ(platform_.resolver.addressQuestions, std::vector<QString>{"LabSmb1"});
        ASSERT_EQ(platform_.netbios.calls.size(), c.known ? 1u : 0u);
        if (c.known) {
            EXPECT_EQ(platform_.netbios.calls[0].address, kServerAddress);
        }
        // Whether or not an answer came, the button is usable again and the wait-cursor depth is
        // back to zero.
        EXPECT_TRUE(Button("groupButton")->isEnabled());
        EXPECT_EQ(platform_.ui.waitDepth, 0);
    }

    // A remote name without a server asks nobody.
    platform_.resolver.addressQuestions.clear();
    // A remote name of only the two leading backslashes has no server part, so the click starts no
    // look-up and asks the resolver nothing.
    Open(Named("share", "\\\\"));
    Button("groupButton")->click();
    EXPECT_FALSE(dialog_->LookingUpGroup());
    EXPECT_TRUE(platform_.resolver.addressQuestions.empty());
}

// A name server that does not answer holds the look-up's thread, never the window's.
TEST_F(CDlgAdvancedConnectTest, ASlowLookUpNeverHoldsTheWindow) {
    // The held gate blocks the resolver's address call until Release(). It is installed directly
    // in Platform::Current(), while the name-status service stays the scoped fake.
    SlowResolver slow;
    slow.addresses["LabSmb1"] = kServerAddress;
    slow.held.emplace();
    Platform::Current().resolver = &slow;
    platform_.netbios.answers[kServerAddress] = NodeStatusAnswer(0, "\1" + Entry("LABGROUP", 0, 0x80));
    Open();
    Button("groupButton")->click();
    // One call waiting at the gate proves the look-up has reached the resolver, and qWaitFor has
    // kept the window processing events meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.held->Calls() == 1; }, 5000));
    // Had the click waited for the look-up, the held call would be over by now.
    EXPECT_EQ(slow.answered, 0);
    // While the call is held, the look-up is in progress and the button is disabled. One
    // wait-cursor level is pushed, and the Group box still shows the old value.
    EXPECT_TRUE(dialog_->LookingUpGroup());
    EXPECT_FALSE(Button("groupButton")->isEnabled());
    EXPECT_EQ(platform_.ui.waitDepth, 1);
    EXPECT_EQ(Edit("group")->text(), "OLDGROUP");
    // Releasing the gate lets the look-up finish, so LABGROUP replaces OLDGROUP and the wait
    // cursor is popped.
    slow.held->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog_->LookingUpGroup(); }, 5000));
    EXPECT_EQ(Edit("group")->text(), "LABGROUP");
    EXPECT_EQ(platform_.ui.waitDepth, 0);
}

// Closing the dialog gives the look-up up: the wait cursor goes with it and the late
// answer is dropped.
TEST_F(CDlgAdvancedConnectTest, ADialogClosedDuringTheLookUpLeavesNoWaitCursor) {
    SlowResolver slow;  // knows no server, so the abandoned look-up ends with the resolver
    slow.held.emplace();
    Platform::Current().resolver = &slow;
    Open();
    Button("groupButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.held->Calls() == 1; }, 5000));
    // Destroying the dialog while the resolver call is held must pop the wait cursor at once,
    // without waiting for the call.
    dialog_.reset();
    EXPECT_EQ(platform_.ui.waitDepth, 0);
    // The test waits for the abandoned call to return, so the look-up thread is done with slow
    // before that local goes out of scope.
    slow.held->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.answered == 1; }, 5000));
}

TEST_F(CDlgAdvancedConnectTest, EveryBoxCarriesItsCaptionForAScreenReader) {
    Open();
    const struct {
        const char* object;
        QString name;
    } kCases[] = {
        {"local", "Local:"},
        {"remote", "Remote:"},
        {"user", "User:"},
        {"password", "Password:"},
        {"group", "Group:"},
        {"groupButton", "Group:"},
        {"folder", "Network folder"},
        {"printer", "Network printer"},
        {"closeExisting", "Close existing connections for changing user"},
        {"wait", "Wait for SMB sessions close in seconds:"},
        {"domain", "Default domain:"},
        {"controller", "Primary controller:"},
        {"clearText", "Accept clear text  password"},
        {"ok", "OK"},
        {"cancel", "Cancel"},
    };
    // Reads the accessible Name each widget reports. The Group button shares the Group box's
    // caption, and the clear-text caption's double space is matched exactly as shown.
    for (const auto& c : kCases) {
        auto* widget = dialog_->findChild<QWidget*>(c.object);
        ASSERT_NE(widget, nullptr) << c.object;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr) << c.object;
        EXPECT_EQ(accessible->text(QAccessible::Name), c.name) << c.object;
    }
}

// On a desktop every field is in sight at once; on a handheld's 240 x 320 screen the fields
// scroll down, never sideways, and OK and Cancel stay in sight.
TEST_F(CDlgAdvancedConnectTest, FitsADesktopWithoutScrollingAndAHandheldWithoutSideways) {
    Open();
    auto* scroll = Find<QScrollArea>("fields");
    // At the size the dialog opens with, the fields need no vertical scrolling.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    // The dialog's layout must be able to shrink to the handheld's 240-pixel width.
    EXPECT_LE(dialog_->minimumSizeHint().width(), 240);
    dialog_->resize(240, 320);
    // The zero wait and the event pass let the resize and the re-layout it posts take effect
    // before any size is read.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog_->width(), 240);
    // Content no wider than the viewport means no horizontal scrolling; each visible field's right
    // edge, mapped into the content widget, is checked as well.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
    for (QWidget* field : scroll->widget()->findChildren<QWidget*>()) {
        if (field->isVisible()) {
            EXPECT_LE(field->mapTo(scroll->widget(), QPoint(field->width(), 0)).x(), scroll->viewport()->width())
                << field->objectName().toStdString();
        }
    }
    // At 320 pixels high the fields no longer fit, so vertical scrolling must appear.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // Each button's rectangle, mapped into the dialog, must lie wholly inside it rather than being
    // scrolled out of view.
    for (const char* name : {"ok", "cancel"}) {
        const QRect button(Button(name)->mapTo(dialog_.get(), QPoint(0, 0)), Button(name)->size());
        EXPECT_TRUE(dialog_->rect().contains(button)) << name;
    }
}

}  // namespace
