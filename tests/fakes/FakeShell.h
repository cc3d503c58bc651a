#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "Shell.h"

// Records every request in order; `refuse` makes each one fail.
class FakeShell : public Shell {
  public:
    bool OpenDocument(const QString& path) override { return Record(opened, path); }
    bool OpenFolder(const QString& path) override { return Record(folders, path); }
    bool StartProgram(const QString& program, const QStringList& arguments) override {
        return Record(started, QStringList{program} + arguments);
    }
    bool PlaySound(const QString& file) override { return Record(sounds, file); }
    bool KeepAwake() override {
        ++keepAwakeCalls;
        return !refuse;
    }
    void AllowSleep() override { ++allowSleepCalls; }
    bool RequestReboot() override {
        ++rebootRequests;
        return !refuse;
    }

    QStringList opened;          // documents and folders, as given
    QStringList folders;         // folders for the file manager, as given
    QList<QStringList> started;  // program, then its arguments
    QStringList sounds;
    int keepAwakeCalls = 0;
    int allowSleepCalls = 0;
    int rebootRequests = 0;
    bool refuse = false;

  private:
    template <class List, class Item>
    bool Record(List& list, const Item& item) {
        list.append(item);
        return !refuse;
    }
};
