#pragma once

#include <QString>

// The two offers that end the installer's ways, as message boxes through the platform.
// Yes to the manual installation opens `folder` in the desktop's file manager; true then.
bool OfferManualInstallation(const QString& folder, const QString& question);
// Asked only when the help file is in `folder`: offering a guide that is not there helps nobody.
void OfferQuickStartGuide(const QString& folder);
