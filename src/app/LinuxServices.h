#pragma once

// Fills every slot of the process-wide Platform with the Linux services (the registry in
// the program folder). They are never destroyed: a worker that a page abandoned may
// still use one while the process exits. Message boxes need a QApplication, which only
// the window makes; no command shows one.
void InstallLinuxServices();
