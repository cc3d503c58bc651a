#include "PageMessage.h"

#include "Platform.h"

void PageMessage(const QString& text, UiServices::Icon icon) {
    if (UiServices* ui = Platform::Current().ui) {
        ui->MessageBox(text, kProgramTitle, icon, UiServices::Buttons::Ok);
    }
}
