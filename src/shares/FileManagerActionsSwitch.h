#pragma once

#include <optional>

#include "FileManagerActions.h"
#include "HubSubscriber.h"

class EventHub;

// Keeps the file managers' "Browse network shares..." actions in step with the "File
// explorer plug-in" switch: applied when the window starts, so the actions are there from
// the first start, and again whenever the switch changes. A file that could not be written
// or removed is shown with the system's reason. User-interface thread.
class FileManagerActionsSwitch : public HubSubscriber {
  public:
    // `actions` default: the user's data folder and the `corvinet` beside this program.
    explicit FileManagerActionsSwitch(EventHub& hub, FileManagerActions actions = FileManagerActions());
    ~FileManagerActionsSwitch();
    FileManagerActionsSwitch(const FileManagerActionsSwitch&) = delete;
    FileManagerActionsSwitch& operator=(const FileManagerActionsSwitch&) = delete;

    // Installs or removes the actions by the switch's state.
    void Apply();

    bool OnHubEvent(const HubEvent& event) override;

  private:
    EventHub& hub_;
    FileManagerActions actions_;
    // The state last applied: the hub's event also tells of the other share switches,
    // and a failure is shown once per change, not at each of theirs.
    std::optional<bool> applied_;
};
