/*
 * Keeps the page entries and the extra menu items, and switches which page is shown. Pages
 * register and then attach through AttachPage, which gives each page its bar. ShowPage,
 * HideCurrentPage and RestorePage move current_ and hidden_, and post PageShowEvent to the pages
 * that gain or lose the screen. Commands, context menus and long presses pass through
 * PageMessageFilter. Menu choices come back as CommandEvents posted to the menu owner, which the
 * filter turns into page switches, while command items and extra items post their command to their
 * owner.
 */
#include "ToolPageTable.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMenu>
#include <QTapAndHoldGesture>

#include "CommandEvent.h"
#include "PageButtonBar.h"
#include "PageShowEvent.h"

namespace {

// Marks the menu actions of extra items, whose command goes to the item's owner.
const char kExtraItemProperty[] = "extraItem";

}  // namespace

bool ToolPageTable::RegisterPage(uint32_t command, const QIcon& image, const QString& title, uint32_t flags,
                                 QObject* owner, int position) {
    // Extra items and page entries each have their own limit of kMaxEntries; an extra item keeps
    // no image.
    if (flags & kExtraItem) {
        if (extras_.size() >= size_t(kMaxEntries)) {
            return false;
        }
        extras_.push_back({command, title, position, owner, flags});
        return true;
    }
    if (entries_.size() >= size_t(kMaxEntries)) {
        return false;
    }
    Entry entry;
    entry.command = command;
    entry.image = image;
    entry.flags = flags;
    entry.owner = owner;
    entry.title = title;
    // A repeated command is stored as well, but IndexOfCommand only ever finds the first entry
    // carrying it.
    entries_.push_back(entry);
    return true;
}

PageButtonBar* ToolPageTable::AttachPage(QWidget* page, uint32_t command, bool showBar) {
    int index = IndexOfCommand(command);
    // RegisterPage must run before AttachPage for the same command, or no bar is made.
    if (index < 0 || !page) {
        return nullptr;
    }
    Entry& entry = entries_[size_t(index)];
    entry.window = page;
    auto* bar = new PageButtonBar(page);
    // Each bar gets a button for every entry registered so far, so entries registered after a page
    // attaches have no button on its bar.
    for (const Entry& e : entries_) {
        bar->AddButton(e.command, e.image, e.title);
    }
    bar->SetPressed(command);
    // Entering the page shows the bar (kShowBar) whether or not it starts visible.
    Q_UNUSED(showBar);
    entry.bar = bar;
    // Bar and page both start hidden; ShowPage shows the bar only when the entry has kShowBar.
    bar->hide();
    page->hide();
    return bar;
}

bool ToolPageTable::ShowPage(int index) {
    if (index < 0 || index >= Count()) {
        return false;
    }
    Entry& entry = entries_[size_t(index)];
    // A command item returns true even when its owner is gone, and current_ stays unchanged.
    if (entry.flags & kCommandItem) {
        if (entry.owner) {
            QCoreApplication::postEvent(entry.owner, new CommandEvent(entry.command));
        }
        return true;
    }
    QWidget* page = entry.window;
    if (!page) {
        return false;
    }
    page->show();
    QWidget* top = page->window();
    // A page that is its own top-level window is only raised; an embedded page gives its title to
    // the window holding it.
    if (top != page) {
        // The program is one window showing one page at a time; it wears the page's title.
        top->setWindowTitle(page->windowTitle());
        top->show();
    }
    top->raise();
    top->activateWindow();
    if (entry.bar && (entry.flags & kShowBar)) {
        entry.bar->show();
    }
    // current_ changes before the old page is hidden, and hidden_ is cleared because a page is now
    // on screen.
    int previous = current_;
    current_ = index;
    hidden_ = -1;
    QCoreApplication::postEvent(page, new PageShowEvent(true));
    // Showing the current page again only posts PageShowEvent(true) once more, without hiding
    // anything.
    if (previous >= 0 && previous != index) {
        Entry& old = entries_[size_t(previous)];
        if (old.window) {
            old.window->hide();
            if (old.bar && (old.flags & kHideBar)) {
                old.bar->hide();
            }
            QCoreApplication::postEvent(old.window, new PageShowEvent(false));
        }
    }
    return true;
}

bool ToolPageTable::ShowPageByCommand(uint32_t command) {
    return ShowPage(IndexOfCommand(command));
}

bool ToolPageTable::ShowPageByWindow(const QWidget* window) {
    for (int i = 0; i < Count(); ++i) {
        if (window && entries_[size_t(i)].window == window) {
            return ShowPage(i);
        }
    }
    return false;
}

void ToolPageTable::HideCurrentPage() {
    if (current_ < 0) {
        return;
    }
    Entry& entry = entries_[size_t(current_)];
    QGuiApplication::inputMethod()->hide();
    if (QWidget* page = entry.window) {
        page->hide();
        if (entry.bar && (entry.flags & kHideBar)) {
            entry.bar->hide();
        }
        QCoreApplication::postEvent(page, new PageShowEvent(false));
        // Only an embedded page hides its top-level window; a top-level page was already hidden
        // above.
        if (QWidget* top = page->window(); top != page) {
            top->hide();
        }
    }
    // hidden_ remembers the page for RestorePage, and current_ at -1 makes a second call do
    // nothing.
    hidden_ = current_;
    current_ = -1;
}

void ToolPageTable::RestorePage() {
    // For example, after HideCurrentPage with page 2 current, hidden_ is 2 and current_ is -1, so
    // page 2 comes back.
    int index = hidden_ >= 0 ? hidden_ : current_;
    if (index < 0) {
        // Nothing was ever shown (the stored page id was not a page): a program that
        // runs without any window could never be reached again, so show the first page.
        for (int i = 0; i < Count() && index < 0; ++i) {
            // The loop stops at the first attached entry that is not a command item; if there is
            // none, index stays -1 and ShowPage returns false.
            if (!(entries_[size_t(i)].flags & kCommandItem) && entries_[size_t(i)].window) {
                index = i;
            }
        }
    }
    ShowPage(index);
}

bool ToolPageTable::PageMessageFilter(QWidget* page, QEvent* event) {
    if (event->type() == CommandEvent::Type()) {
        int index = IndexOfCommand(static_cast<CommandEvent*>(event)->Command());
        // A command without an entry, or whose page cannot be shown, is not consumed and falls
        // through to the page's OnCommand.
        return index >= 0 && ShowPage(index);
    }
    if (event->type() == QEvent::ContextMenu) {
        ShowPageMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (event->type() == QEvent::Gesture) {
        auto* gestureEvent = static_cast<QGestureEvent*>(event);
        auto* hold = static_cast<QTapAndHoldGesture*>(gestureEvent->gesture(Qt::TapAndHoldGesture));
        // An event without a tap-and-hold gesture goes on to QWidget::event.
        if (!hold) {
            return false;
        }
        // The gesture is accepted in every state so that Qt keeps delivering its later states; the
        // menu opens only once the hold finishes.
        gestureEvent->accept(hold);
        if (hold->state() == Qt::GestureFinished) {
            ShowPageMenu(hold->position().toPoint());
        }
        return true;
    }
    Q_UNUSED(page);
    return false;
}

void ToolPageTable::ShowPageMenu(const QPoint& globalPos) {
    QWidget* owner = MenuOwner();
    if (!owner) {
        return;
    }
    // The menu lives on the stack: exec blocks until the user picks or dismisses it, and a
    // dismissal posts nothing.
    QMenu menu(owner);
    BuildPageMenu(menu);
    if (QAction* chosen = menu.exec(globalPos)) {
        PostMenuChoice(chosen);
    }
}

void ToolPageTable::BuildPageMenu(QMenu& menu) const {
    for (int i = 0; i < Count(); ++i) {
        const Entry& entry = entries_[size_t(i)];
        if (entry.flags & kSeparator) {
            menu.addSeparator();
        }
        QAction* action = menu.addAction(entry.title);
        action->setData(entry.command);
        action->setProperty(kExtraItemProperty, false);
        // Only the current entry is made checkable, so it alone shows a check mark.
        if (i == current_) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    for (const ExtraItem& item : extras_) {
        auto* action = new QAction(item.title, &menu);
        action->setData(item.command);
        action->setProperty(kExtraItemProperty, true);
        QAction* before = nullptr;
        if (item.flags & kAtPosition) {
            QList<QAction*> actions = menu.actions();
            int count = int(actions.size());
            // Negative positions count from the end. With 5 actions, -1 gives 5, which appends,
            // and -2 gives 4, before the last action; separators already in the menu count as
            // actions.
            int position = item.position < 0 ? count + item.position + 1 : item.position;
            position = std::clamp(position, 0, count);
            // Without kAtPosition, before stays null and the item is appended.
            before = position < count ? actions[position] : nullptr;
        }
        if (item.flags & kSeparator) {
            // The separator goes before the same action, so it lands just above the item.
            menu.insertSeparator(before);
        }
        menu.insertAction(before, action);
    }
}

void ToolPageTable::PostMenuChoice(const QAction* action) const {
    auto command = action->data().toUInt();
    // The property tells extra items apart from page entries that carry the same command number.
    if (action->property(kExtraItemProperty).toBool()) {
        for (const ExtraItem& item : extras_) {
            // The first extra item with this command and a live owner receives it; with no match
            // nothing is posted.
            if (item.command == command && item.owner) {
                QCoreApplication::postEvent(item.owner, new CommandEvent(command));
                return;
            }
        }
        return;
    }
    // A page entry reaches the page, whose filter treats it like its bar's button.
    if (QWidget* owner = MenuOwner()) {
        QCoreApplication::postEvent(owner, new CommandEvent(command));
    }
}

bool ToolPageTable::PostCommand(uint32_t command) const {
    QObject* owner = nullptr;
    // Both loops run to the end, so the last match wins and an extra item's owner takes precedence
    // over a command entry's.
    for (const Entry& entry : entries_) {
        if (entry.command == command && (entry.flags & kCommandItem)) {
            owner = entry.owner;
        }
    }
    for (const ExtraItem& item : extras_) {
        if (item.command == command) {
            owner = item.owner;
        }
    }
    // Also false when the matching item's owner has been destroyed, since its QPointer then reads
    // null.
    if (owner == nullptr) {
        return false;
    }
    QCoreApplication::postEvent(owner, new CommandEvent(command));
    return true;
}

int ToolPageTable::IndexOfCommand(uint32_t command) const {
    for (int i = 0; i < Count(); ++i) {
        if (entries_[size_t(i)].command == command) {
            return i;
        }
    }
    return -1;
}

QWidget* ToolPageTable::CurrentWindow() const {
    return current_ >= 0 ? entries_[size_t(current_)].window : nullptr;
}

QWidget* ToolPageTable::MenuOwner() const {
    if (QWidget* page = CurrentWindow()) {
        return page;
    }
    // Before any page is shown, the menu belongs to the first attached page.
    for (const Entry& entry : entries_) {
        if (entry.window) {
            return entry.window;
        }
    }
    return nullptr;
}
