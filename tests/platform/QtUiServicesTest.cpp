/*
 * Checks that QtUiServices::MessageBox maps each button pressed, or Escape, to the matching
 * Answer. A zero-delay timer, queued before the box opens, runs inside the box's own modal event
 * loop and clicks the chosen button, so the call returns without a user.
 */
#include "QtUiServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

struct BoxCase {
    UiServices::Buttons buttons;
    QMessageBox::StandardButton press;  // NoButton: close the box with Escape
    UiServices::Answer expected;
};

class QtUiServicesTest : public ::testing::TestWithParam<BoxCase> {};

// Presses a button of the box once it is up, as the user would.
void AnswerNextBox(QMessageBox::StandardButton press) {
    // The timer only fires once the modal loop runs, so by then the active modal widget is the
    // box.
    QTimer::singleShot(0, [press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (press == QMessageBox::NoButton) {
            // reject is what Escape does. With Ok alone the answer is still Ok; with OkCancel it
            // is Cancel.
            box->reject();
        } else {
            box->button(press)->click();
        }
    });
}

TEST_P(QtUiServicesTest, AnswerIsTheButtonPressed) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    // Each parameterised case builds its own QApplication, which the widgets need and which ends
    // with the test.
    QApplication app(argc, argv);
    QtUiServices ui;
    AnswerNextBox(GetParam().press);
    EXPECT_EQ(ui.MessageBox("Are you sure?", "Tarn Corvinet", UiServices::Icon::Question, GetParam().buttons),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, QtUiServicesTest,
    ::testing::Values(BoxCase{UiServices::Buttons::YesNo, QMessageBox::Yes, UiServices::Answer::Yes},
                      BoxCase{UiServices::Buttons::YesNo, QMessageBox::No, UiServices::Answer::No},
                      BoxCase{UiServices::Buttons::Ok, QMessageBox::Ok, UiServices::Answer::Ok},
                      BoxCase{UiServices::Buttons::Ok, QMessageBox::NoButton, UiServices::Answer::Ok},
                      BoxCase{UiServices::Buttons::OkCancel, QMessageBox::NoButton, UiServices::Answer::Cancel},
                      BoxCase{UiServices::Buttons::RetryCancel, QMessageBox::Retry, UiServices::Answer::Retry}));

}  // namespace
