#pragma once

#include <QList>
#include <functional>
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
        if (onPrint) {
            onPrint();
        }
        std::lock_guard lock(mutex_);
        jobs.append({printer, job});
        return result;
    }

    Result result = Result::Printed;
    // Called first on the caller's thread: a test blocks here as a dead server holds a job.
    std::function<void()> onPrint;
    QList<Job> jobs;

  private:
    std::mutex mutex_;
};
