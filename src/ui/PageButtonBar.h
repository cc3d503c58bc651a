#pragma once

#include <QIcon>
#include <QWidget>
#include <cstdint>
#include <vector>

class QToolButton;

// The row of buttons at the bottom of a page, one per page-table entry: an icon, the
// entry's title as tooltip, the page's own button pressed. A click posts the button's
// command to the page, which handles it like a menu choice.
class PageButtonBar : public QWidget {
    Q_OBJECT

  public:
    explicit PageButtonBar(QWidget* page);

    void AddButton(uint32_t command, const QIcon& icon, const QString& title);
    // Shows `command`'s button pressed and every other one released.
    void SetPressed(uint32_t command);

    int ButtonCount() const { return int(buttons_.size()); }
    QToolButton* Button(int index) const { return buttons_[size_t(index)]; }
    // The button of `command`, or null.
    QToolButton* ButtonOf(uint32_t command) const;

  private:
    QWidget* page_;
    std::vector<QToolButton*> buttons_;
};
