#pragma once

#include <QLabel>

class QCheckBox;
class QMouseEvent;

// The caption of a check box as a label beside it, so that it wraps to the width a
// handheld's screen leaves it (a check box's own text never wraps). A tap on it toggles
// the box, as a tap on a check box's own text does; the box carries the caption as its
// accessible name.
class CheckBoxCaption : public QLabel {
  public:
    CheckBoxCaption(const QString& text, QCheckBox* box, QWidget* parent);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QCheckBox* box_;
};
