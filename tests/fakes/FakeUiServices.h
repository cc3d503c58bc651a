#pragma once

#include <QList>
#include <QString>

#include "UiServices.h"

// Records every message box and answers from a script (first in, first out). With the
// script empty it answers the box's first button (Ok or Yes or Retry).
class FakeUiServices : public UiServices {
  public:
    struct Box {
        QString text;
        QString title;
        Icon icon;
        Buttons buttons;
    };

    Answer MessageBox(const QString& text, const QString& title, Icon icon, Buttons buttons) override {
        boxes.append({text, title, icon, buttons});
        if (!answers.isEmpty()) {
            return answers.takeFirst();
        }
        switch (buttons) {
            case Buttons::YesNo:
            case Buttons::YesNoCancel:
                return Answer::Yes;
            case Buttons::RetryCancel:
                return Answer::Retry;
            default:
                return Answer::Ok;
        }
    }
    void SetWaitCursor(bool busy) override { waitDepth += busy ? 1 : -1; }
    void Beep() override { ++beeps; }

    QList<Box> boxes;
    QList<Answer> answers;
    int waitDepth = 0;
    int beeps = 0;
};
