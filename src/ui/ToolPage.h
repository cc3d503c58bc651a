#pragma once

#include <QWidget>
#include <cstdint>

class DialogScroller;
class EventHub;
class PageButtonBar;
class ToolPageTable;

// What every tool page shares: it attaches itself to the page table under its command,
// carries the button bar at its bottom, scrolls its client area when the screen is
// shorter than the page, opens the page menu on a right click or a long press anywhere
// on it, and on a handheld shell hides the program on Escape.
//
// A page builds its controls inside Client() and reacts to OnPageShown and OnCommand.
class ToolPage : public QWidget {
    Q_OBJECT

  public:
    ToolPage(ToolPageTable& table, EventHub& hub, uint32_t command, const QString& title, QWidget* parent = nullptr);
    ~ToolPage() override;

    uint32_t Command() const { return command_; }
    ToolPageTable& Table() const { return table_; }
    EventHub& Hub() const { return hub_; }

    // The area above the bar that holds the page's controls.
    QWidget* Client() const { return client_; }
    PageButtonBar* Bar() const { return bar_; }
    DialogScroller& Scroller() const { return *scroller_; }

  protected:
    // The page became the visible page (true) or stopped being it (false).
    virtual void OnPageShown(bool shown) { Q_UNUSED(shown); }
    // A command that is not a page-table command (the page's own buttons and menus).
    virtual void OnCommand(uint32_t command) { Q_UNUSED(command); }

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ToolPageTable& table_;
    EventHub& hub_;
    uint32_t command_;
    QWidget* viewport_;
    QWidget* client_;
    PageButtonBar* bar_ = nullptr;
    DialogScroller* scroller_;
};
