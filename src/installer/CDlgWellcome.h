#pragma once

#include <QDialog>

class QPlainTextEdit;

// The readme: "Next>" accepts, "Cancel" rejects.
class CDlgWellcome : public QDialog {
    Q_OBJECT

  public:
    explicit CDlgWellcome(const QString& folder, QWidget* parent = nullptr);

    QString Text() const;

  private:
    QPlainTextEdit* text_;
};
