#pragma once

#include <QString>

// The two offers that end the installer's ways, as message boxes through the platform.
// Yes to the manual installation opens `folder` in the desktop's file manager; true then.
bool OfferManualInstallation(const QString& folder, const QString& question);
// Yes opens the help file of `folder`, or says that it is missing.
void OfferQuickStartGuide(const QString& folder);
// After the user gave the automatic way up: the manual way alone, and on Yes the guide.
void OfferManualInstallationAfterCancel(const QString& folder);
