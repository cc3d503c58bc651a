/*
 * Adds the Qt message boxes and cursor to the Linux services.
 */
#include "LinuxServices.h"
#include "Platform.h"
#include "QtUiServices.h"

void InstallLinuxWindowServices() {
    InstallLinuxServices();
    Platform::Current().ui = new QtUiServices;
}
