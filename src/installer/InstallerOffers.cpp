/*
 * Asks the closing questions through Platform::Ui message boxes and opens the folder or guide
 * through Platform::Desktop.
 */
#include "InstallerOffers.h"

#include <QFileInfo>

#include "InstallerText.h"
#include "Platform.h"
#include "Shell.h"
#include "UiServices.h"

bool OfferManualInstallation(const QString& folder, const QString& question) {
    if (Platform::Ui().MessageBox(question, installer_text::kTitle, UiServices::Icon::Information,
                                  UiServices::Buttons::YesNo) != UiServices::Answer::Yes) {
        return false;
    }
    Platform::Desktop().OpenDocument(folder);
    return true;
}

void OfferQuickStartGuide(const QString& folder) {
    if (Platform::Ui().MessageBox(installer_text::kQuickStartGuide, installer_text::kTitle,
                                  UiServices::Icon::Information,
                                  UiServices::Buttons::YesNo) != UiServices::Answer::Yes) {
        return;
    }
    // folder ends with a slash, so the help file name is appended directly; a missing guide gets a
    // warning and nothing is opened.
    const QString guide = folder + installer_text::kHelpFile;
    if (!QFileInfo::exists(guide)) {
        Platform::Ui().MessageBox(installer_text::HelpFileMissing(folder), installer_text::kTitle,
                                  UiServices::Icon::Warning, UiServices::Buttons::Ok);
        return;
    }
    Platform::Desktop().OpenDocument(guide);
}

void OfferManualInstallationAfterCancel(const QString& folder) {
    // The guide is offered only after a Yes to the manual way, unlike EndWithManualOffer in the
    // sequence, which offers it either way.
    if (OfferManualInstallation(folder, installer_text::kManualQuestion)) {
        OfferQuickStartGuide(folder);
    }
}
