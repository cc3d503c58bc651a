#pragma once

#include <QEvent>
#include <cstdint>

// A command (a bar button, a menu item, a command item of the page table) sent to a page
// or to the main window, always posted so it runs after the click that caused it.
class CommandEvent : public QEvent {
  public:
    explicit CommandEvent(uint32_t command) : QEvent(Type()), command_(command) {}

    uint32_t Command() const { return command_; }

    static QEvent::Type Type() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

  private:
    uint32_t command_;
};
