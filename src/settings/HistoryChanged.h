#pragma once

#include <QString>
#include <functional>

// Tells every page showing the history list of `section` to reload it; call after a
// save that changed the list.
void HistoryChanged(const QString& section);

// Where HistoryChanged delivers; the application shell sets it once at start-up.
void SetHistoryChangedHook(std::function<void(const QString& section)> hook);
