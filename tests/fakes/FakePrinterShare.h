#pragma once

#include <QList>
#include <mutex>

#include "PrinterShare.h"

// Keeps every job it is given and answers with `result`.
class FakePrinterShare : public PrinterShare {
  public:
    struct Job {
        QString printer;
        QByteArray bytes;
    };

    Result Print(const QString& printer, const QByteArray& job) override {
        std::lock_guard lock(mutex_);
        jobs.append({printer, job});
        return result;
    }

    Result result = Result::Printed;
    QList<Job> jobs;

  private:
    std::mutex mutex_;
};
