/*
 * Base widget of the tool pages. The constructor builds a scrolled client area above the page
 * table's button bar and attaches the page to the table. event sends commands, context menus and
 * gestures through the table's filter first, then passes the remaining commands and page-show
 * events to the virtual hooks.
 */
#include "ToolPage.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "CommandEvent.h"
#include "DialogScroller.h"
#include "PageButtonBar.h"
#include "PageShowEvent.h"
#include "PlatformInfo.h"
#include "ToolPageTable.h"

ToolPage::ToolPage(ToolPageTable& table, EventHub& hub, uint32_t command, const QString& title, QWidget* parent)
    : QWidget(parent),
      table_(table),
      hub_(hub),
      command_(command),
      viewport_(new QWidget(this)),
      client_(new QWidget(viewport_)),
      scroller_(new DialogScroller(viewport_, client_)) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(viewport_, 1);
    // Tap-and-hold gestures only arrive as Gesture events once grabbed; the table's filter turns a
    // finished hold into the page menu.
    grabGesture(Qt::TapAndHoldGesture);
    // AttachPage returns null for a command without a table entry; the page then gets no bar, and
    // Bar() stays null.
    if ((bar_ = table_.AttachPage(this, command_, true)) != nullptr) {
        layout->addWidget(bar_);
    }
}

ToolPage::~ToolPage() = default;

bool ToolPage::event(QEvent* event) {
    QEvent::Type type = event->type();
    // The filter sees commands before OnCommand does, so a command that shows a page never reaches
    // the page's hook.
    if ((type == CommandEvent::Type() || type == QEvent::ContextMenu || type == QEvent::Gesture) &&
        table_.PageMessageFilter(this, event)) {
        return true;
    }
    if (type == CommandEvent::Type()) {
        OnCommand(static_cast<CommandEvent*>(event)->Command());
        return true;
    }
    if (type == PageShowEvent::Type()) {
        OnPageShown(static_cast<PageShowEvent*>(event)->Shown());
        return true;
    }
    return QWidget::event(event);
}

void ToolPage::keyPressEvent(QKeyEvent* event) {
    // On a desktop, Escape in a field must never make the only window vanish.
    if (event->key() == Qt::Key_Escape && IsHandheldShell()) {
        table_.HideCurrentPage();
        return;
    }
    QWidget::keyPressEvent(event);
}
