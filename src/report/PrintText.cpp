#include "PrintText.h"

#include "Platform.h"

PrinterShare::Result PrintText(const QString& printer, const QString& text) {
    return Platform::Printers().Print(printer, text.toUtf8());
}
