/*
 * Builds a horizontal row of tool buttons, each tagged with its command in a dynamic property.
 * SetPressed and ButtonOf find buttons by that tag, and a click posts a CommandEvent to the page.
 */
#include "PageButtonBar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QToolButton>

#include "CommandEvent.h"

namespace {

const char kCommandProperty[] = "command";

}  // namespace

PageButtonBar::PageButtonBar(QWidget* page) : QWidget(page), page_(page) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // AddButton keeps this stretch last, so the buttons pack to the left and the stretch takes the
    // spare width.
    layout->addStretch(1);
}

void PageButtonBar::AddButton(uint32_t command, const QIcon& icon, const QString& title) {
    auto* button = new QToolButton(this);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolTip(title);
    button->setAccessibleName(title);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // Ten buttons must fit a 240-pixel wide screen, so they may shrink below their
    // natural width.
    button->setMinimumWidth(20);
    button->setProperty(kCommandProperty, command);
    connect(button, &QToolButton::clicked, this, [this, button, command] {
        // Clicking the page's own button must not release it.
        if (button->isCheckable()) {
            // A checked checkable button unchecks itself when clicked; this checks it again.
            button->setChecked(true);
        }
        // Posted rather than sent, so the page handles the command after this click handler
        // returns.
        QCoreApplication::postEvent(page_, new CommandEvent(command));
    });
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->insertWidget(row->count() - 1, button);  // before the closing stretch
    buttons_.push_back(button);
}

void PageButtonBar::SetPressed(uint32_t command) {
    for (QToolButton* button : buttons_) {
        bool pressed = button->property(kCommandProperty).toUInt() == command;
        // Only the pressed button is checkable, so a click on any other button never leaves it
        // checked.
        button->setCheckable(pressed);
        button->setChecked(pressed);
    }
}

QToolButton* PageButtonBar::ButtonOf(uint32_t command) const {
    for (QToolButton* button : buttons_) {
        if (button->property(kCommandProperty).toUInt() == command) {
            return button;
        }
    }
    return nullptr;
}
