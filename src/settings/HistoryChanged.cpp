#include "HistoryChanged.h"

namespace {

std::function<void(const QString&)>& Hook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

}  // namespace

void HistoryChanged(const QString& section) {
    // The application shell routes this to the main window's event hub (event type 1,
    // the section name as parameter), whose subscribers reload their combo boxes.
    if (Hook()) {
        Hook()(section);
    }
}

void SetHistoryChangedHook(std::function<void(const QString& section)> hook) {
    Hook() = std::move(hook);
}
