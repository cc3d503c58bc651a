/*
 * Shows `text` in an OK-only message box captioned with kProgramTitle.
 */
#include "PageMessage.h"

#include "Platform.h"

void PageMessage(const QString& text, UiServices::Icon icon) {
    Platform::Ui().MessageBox(text, kProgramTitle, icon, UiServices::Buttons::Ok);
}
