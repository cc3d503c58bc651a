#pragma once

#include <QObject>

// The end of a suspend, as logind announces it on the system bus (PrepareForSleep with
// false). Servers may have gone or come back while the machine slept, so automatic mode
// tests them all again. Without a system bus nothing is ever announced.
class ResumeNotice : public QObject {
    Q_OBJECT

  public:
    explicit ResumeNotice(QObject* parent = nullptr);

  signals:
    void Resumed();

  private slots:
    void OnPrepareForSleep(bool starting);
};
