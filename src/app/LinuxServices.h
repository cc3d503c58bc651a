#pragma once

// Fills the slots of the process-wide Platform with the Linux services (the registry in
// the program folder). They are never destroyed: a worker that a page abandoned may
// still use one while the process exits.
void InstallLinuxServices();

// The above, and the message boxes, wait cursor and beep of the window: a QApplication
// must exist. Only the window programs call it; no command shows a box, so corvinet
// itself never loads the widgets.
void InstallLinuxWindowServices();
