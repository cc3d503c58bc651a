#pragma once

#include <QString>

// Every message box, wait cursor and beep of the program goes through this, so
// tests can read the boxes and answer them from a script.
class UiServices {
  public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
    enum class Answer { Ok, Cancel, Yes, No, Retry };

    virtual ~UiServices() = default;

    virtual Answer MessageBox(const QString& text, const QString& title, Icon icon, Buttons buttons) = 0;
    // Shows the busy cursor while `busy` is true; calls nest.
    virtual void SetWaitCursor(bool busy) = 0;
    virtual void Beep() = 0;
};

// Shows the wait cursor for the lifetime of the object.
class WaitCursor {
  public:
    explicit WaitCursor(UiServices& ui) : ui_(ui) { ui_.SetWaitCursor(true); }
    ~WaitCursor() { ui_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    UiServices& ui_;
};
