#pragma once

#include <QEvent>

// Tells a page, after the switch, that it became the visible page or stopped being it.
class PageShowEvent : public QEvent {
  public:
    explicit PageShowEvent(bool shown) : QEvent(Type()), shown_(shown) {}

    bool Shown() const { return shown_; }

    static QEvent::Type Type() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

  private:
    bool shown_;
};
