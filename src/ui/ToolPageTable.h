#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

class PageButtonBar;
class QAction;
class QEvent;
class QMenu;
class QPoint;
class QWidget;

// The pages of the program and how the user moves between them: the page entries (each
// with a button on every page's bar and an item in the page menu), the extra items that
// only the menu shows, and which page is current or was current when the program was
// hidden. Everything here runs on the user-interface thread.
class ToolPageTable {
  public:
    static constexpr int kMaxEntries = 16;

    enum Flag : uint32_t {
        kHideBar = 0x002,      // hide the page's bar when leaving the page
        kShowBar = 0x004,      // show the page's bar when entering the page
        kCommandItem = 0x040,  // selecting it sends its command to the owner instead of showing a page
        kSeparator = 0x080,    // a separator precedes it in the menu
        kExtraItem = 0x100,    // an item of the menu only
        kAtPosition = 0x200,   // an extra item inserted at `position` (negative: from the end) rather than appended
    };

    struct Entry {
        QPointer<QWidget> window;  // null until the page attaches itself
        QPointer<PageButtonBar> bar;
        uint32_t command = 0;
        QIcon image;
        uint32_t flags = 0;
        QPointer<QObject> owner;  // receives the command of a command item
        QString title;            // the bar button's tooltip and the menu text
    };

    struct ExtraItem {
        uint32_t command = 0;
        QString title;
        int position = 0;
        QPointer<QObject> owner;
        uint32_t flags = 0;
    };

    // Appends a page entry, or with kExtraItem an extra menu item. Refused (nothing
    // stored) when the table already holds kMaxEntries of that kind.
    bool RegisterPage(uint32_t command, const QIcon& image, const QString& title, uint32_t flags, QObject* owner,
                      int position = 0);

    // Called by each page while it initialises: remembers the page and makes its bar (a
    // button per entry, its own pressed, a child of the page), then hides bar and page.
    // The page puts the bar in its layout. Null for a command without an entry.
    PageButtonBar* AttachPage(QWidget* page, uint32_t command, bool showBar);

    // Shows a page: the new page is shown before the old one is hidden, so the screen
    // never shows what lies behind the program. A command item sends its command to its
    // owner instead. False for an index outside the table or a page not attached.
    bool ShowPage(int index);
    bool ShowPageByCommand(uint32_t command);
    bool ShowPageByWindow(const QWidget* window);
    // Hides the program without ending it; RestorePage brings the page back.
    void HideCurrentPage();
    // Shows the page that was hidden, else the current one, else the first page.
    void RestorePage();

    // Every page passes its commands and its context-menu and tap-and-hold events
    // through this first. True when it consumed the event.
    bool PageMessageFilter(QWidget* page, QEvent* event);

    // The page menu at a screen position: every entry (the current one checked), then
    // the extra items. A chosen page entry reaches the current page like a bar button;
    // an extra item's command goes to its owner.
    void ShowPageMenu(const QPoint& globalPos);
    // Fills `menu` with the items ShowPageMenu shows.
    void BuildPageMenu(QMenu& menu) const;
    // Sends the command of an action of a menu built by BuildPageMenu.
    void PostMenuChoice(const QAction* action) const;
    // Posts `command` to the owner of the command item or extra item that carries it (a
    // page's own menu offering "About" or "Exit"). False when no item carries it.
    bool PostCommand(uint32_t command) const;

    int Count() const { return int(entries_.size()); }
    const Entry& At(int index) const { return entries_[size_t(index)]; }
    int ExtraCount() const { return int(extras_.size()); }
    const ExtraItem& ExtraAt(int index) const { return extras_[size_t(index)]; }
    int IndexOfCommand(uint32_t command) const;
    int CurrentPage() const { return current_; }
    int HiddenPage() const { return hidden_; }
    // The current page's window, or null.
    QWidget* CurrentWindow() const;

  private:
    // The window the menu belongs to and sends page commands to: the current page, else
    // the first attached page.
    QWidget* MenuOwner() const;

    std::vector<Entry> entries_;
    std::vector<ExtraItem> extras_;
    int current_ = -1;
    int hidden_ = -1;
};
