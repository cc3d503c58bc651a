/*
 * Both overloads send the text as UTF-8 bytes, to the platform's printer share or to a given one.
 */
#include "PrintText.h"

#include "Platform.h"

PrinterShare::Result PrintText(const QString& printer, const QString& text) {
    return Platform::Printers().Print(printer, text.toUtf8());
}

PrinterShare::Result PrintText(PrinterShare& share, const QString& printer, const QString& text, QString& reason) {
    return share.PrintWithReason(printer, text.toUtf8(), reason);
}
