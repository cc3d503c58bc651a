/*
 * Checks the device-name dialog: the name it shows at open, a one-time notice for a non-standard
 * name, and Reset's question and outcome. platform_.ui records message boxes and supplies scripted
 * answers. Every case builds its dialog on the stack, so each starts fresh.
 */
#include "CDlgNetworkFolder.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "DeviceName.h"
#include "PageMessage.h"
#include "ScopedPlatform.h"
#include "TestApp.h"

namespace {

class CDlgNetworkFolderTest : public ::testing::Test {
  protected:
    void SetUp() override { TestApp(); }

    static QLineEdit* Edit(CDlgNetworkFolder& dialog) { return dialog.findChild<QLineEdit*>("deviceId"); }
    static QPushButton* Button(CDlgNetworkFolder& dialog, const char* name) {
        return dialog.findChild<QPushButton*>(name);
    }

    ScopedPlatform platform_;
};

TEST_F(CDlgNetworkFolderTest, OpensWithTheOfferedNameAndTellsOfANonStandardOne) {
    // Any letter case of Pocket_PC is replaced by PPC and four digits. Names with a space or a
    // leading hyphen are kept but reported. A long name is cut to the box's length, and its
    // pattern escapes the dots.
    const struct {
        QString name;
        QString shownPattern;  // the whole text of the box
        bool told;
    } kCases[] = {
        {"LAPTOP-7", "LAPTOP-7", false},
        {"Pocket_PC", "PPC[0-9]{4}", false},
        {"POCKET_pc", "PPC[0-9]{4}", false},
        {"MY PC", "MY PC", true},
        {"-LAB", "-LAB", true},
        // The box takes 15 characters; the message names the whole name.
        {"a.very.long.host.name", "a\\.very\\.long\\.hos", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name.toStdString());
        platform_.ui.boxes.clear();
        CDlgNetworkFolder dialog(c.name);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.shownPattern))
                        .match(Edit(dialog)->text())
                        .hasMatch())
            << Edit(dialog)->text().toStdString();
        if (c.shownPattern.startsWith("PPC")) {
            EXPECT_LT(Edit(dialog)->text().mid(3).toInt(), 9997);
        }
        ASSERT_EQ(platform_.ui.boxes.size(), c.told ? 1 : 0);
        if (c.told) {
            const auto& box = platform_.ui.boxes[0];
            // The notice quotes the whole offered name, not the shortened text in the box.
            EXPECT_EQ(box.text, QString(kNonStandardName).arg(c.name));
            EXPECT_EQ(box.title, kProgramTitle);
            EXPECT_EQ(box.buttons, UiServices::Buttons::Ok);
        }
    }
}

TEST_F(CDlgNetworkFolderTest, ResetQuestionsANonStandardNameAndYesGoesBackToTheBox) {
    using Answer = UiServices::Answer;
    // A standard name accepts with no question. A name with a space, or an empty one, gets a
    // Yes/No question, where Yes keeps the dialog open and No accepts the name as typed.
    const struct {
        QString typed;
        QList<Answer> answers;
        bool accepted;
        int questions;
    } kCases[] = {
        {"LAB-PC_2", {}, true, 0},
        {"LAB PC", {Answer::Yes}, false, 1},
        {"LAB PC", {Answer::No}, true, 1},
        {"", {Answer::No}, true, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed.toStdString());
        CDlgNetworkFolder dialog("LAPTOP");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        Edit(dialog)->setText(c.typed);
        // Deselecting first lets the later check show that answering Yes is what selects the whole
        // name.
        Edit(dialog)->deselect();
        platform_.ui.boxes.clear();
        platform_.ui.answers = c.answers;
        Button(dialog, "reset")->click();

        ASSERT_EQ(platform_.ui.boxes.size(), c.questions);
        if (c.questions > 0) {
            const auto& box = platform_.ui.boxes[0];
            EXPECT_EQ(box.text, QString(kNonStandardNameQuestion).arg(c.typed));
            EXPECT_EQ(box.icon, UiServices::Icon::Question);
            EXPECT_EQ(box.buttons, UiServices::Buttons::YesNo);
        }
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        EXPECT_EQ(dialog.result(), c.accepted ? QDialog::Accepted : QDialog::Rejected);
        // DeviceName() returns the typed text in every outcome, the empty name included.
        EXPECT_EQ(dialog.DeviceName(), c.typed);
        if (!c.accepted) {
            // Back in the box with the name selected, ready to be typed over.
            EXPECT_EQ(Edit(dialog)->selectedText(), c.typed);
        }
    }
}

TEST_F(CDlgNetworkFolderTest, ResetIsTheDefaultAndCancelRejects) {
    CDlgNetworkFolder dialog("LAPTOP");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(Button(dialog, "reset")->isDefault());
    EXPECT_EQ(Edit(dialog)->maxLength(), kDeviceNameLength);
    Edit(dialog)->setText("OTHER");
    // Cancel rejects without any message, even though the name was changed.
    Button(dialog, "cancel")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(platform_.ui.boxes.isEmpty());

    // Enter in the box presses Reset.
    CDlgNetworkFolder again("LAPTOP");
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    // Enter reaches the default Reset button; LAPTOP is standard, so the dialog accepts without a
    // question.
    QTest::keyClick(Edit(again), Qt::Key_Return);
    EXPECT_EQ(again.result(), QDialog::Accepted);
}

}  // namespace
