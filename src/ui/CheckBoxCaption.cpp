/*
 * Label that stands in for a check box's text and clicks the box when tapped.
 */
#include "CheckBoxCaption.h"

#include <QCheckBox>
#include <QMouseEvent>

CheckBoxCaption::CheckBoxCaption(const QString& text, QCheckBox* box, QWidget* parent)
    : QLabel(text, parent), box_(box) {
    setWordWrap(true);
    setBuddy(box);
    box->setAccessibleName(text);
}

void CheckBoxCaption::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release still over the label, and only for an enabled box.
    if (event->button() == Qt::LeftButton && box_->isEnabled() && rect().contains(event->position().toPoint())) {
        box_->click();
    }
    QLabel::mouseReleaseEvent(event);
}
