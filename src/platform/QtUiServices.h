#pragma once

#include "UiServices.h"

// Message boxes, wait cursor and beep with Qt Widgets. Needs a QApplication.
class QtUiServices : public UiServices {
  public:
    Answer MessageBox(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
    void SetWaitCursor(bool busy) override;
    void Beep() override;
};
