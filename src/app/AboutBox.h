#pragma once

#include <QDialog>
#include <QSize>

// The About box: the product banner, the product line and the version, and OK. Placed
// like a page and scrolled like one when the screen is short.
class AboutBox : public QDialog {
    Q_OBJECT

  public:
    static constexpr QSize kDesignedSize{280, 380};

    explicit AboutBox(QWidget* parent = nullptr);
};
