/*
 * Installs or removes the file manager actions to match the plug-in switch, and shows each file
 * that failed in an error box. The hub subscription lasts as long as the object, and applied_
 * holds the state last acted on.
 */
#include "FileManagerActionsSwitch.h"

#include "EventHub.h"
#include "Platform.h"
#include "RegistryValues.h"
#include "UiServices.h"

FileManagerActionsSwitch::FileManagerActionsSwitch(EventHub& hub, FileManagerActions actions)
    : hub_(hub), actions_(std::move(actions)) {
    hub_.Subscribe(HubEvent::kShareSwitches, this);
}

FileManagerActionsSwitch::~FileManagerActionsSwitch() {
    hub_.Unsubscribe(HubEvent::kShareSwitches, this);
}

void FileManagerActionsSwitch::Apply() {
    const bool on = FileExplorerPlugIn();
    // This is set before the outcome is known, so a failed file is reported once and tried again
    // only after the switch changes again.
    applied_ = on;
    for (const FileManagerActions::Failure& failure : actions_.Apply(on)) {
        const QString text = QString(on ? "The file manager action %1 could not be written:\n%2"
                                        : "The file manager action %1 could not be removed:\n%2")
                                 .arg(failure.path, failure.error.Text());
        Platform::Ui().MessageBox(text, QString(), UiServices::Icon::Error, UiServices::Buttons::Ok);
    }
}

bool FileManagerActionsSwitch::OnHubEvent(const HubEvent& event) {
    if (event.type == HubEvent::kShareSwitches && applied_ != FileExplorerPlugIn()) {
        Apply();
    }
    return true;
}
