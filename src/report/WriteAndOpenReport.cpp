#include "WriteAndOpenReport.h"

#include <QFile>
#include <chrono>
#include <thread>

#include "Error.h"
#include "Platform.h"
#include "ProgramFolder.h"
#include "RegistryValues.h"
#include "SaveFile.h"
#include "Shell.h"
#include "UiServices.h"

namespace {

bool blankPageFirst = false;

// Failures of the shell are ignored: the report is written all the same.
void OpenDocument(const QString& path) {
    Platform::Desktop().OpenDocument(path);
}

}  // namespace

bool WriteAndOpenReport(const QString& fileName, const ReportBuilder& builder) {
    WaitCursor busy(Platform::Ui());

    if (blankPageFirst) {
        const QString blank = ProgramFile("empty.html");
        // Opened even when it could not be made: the browser then says so instead of staying blank.
        QFile(blank).open(QIODevice::WriteOnly | QIODevice::Truncate);
        OpenDocument(blank);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    MaxIpReportSize();  // raises a stored value below 50 to 50 and writes it back

    const QString path = ProgramFile(fileName);
    const Error error = SaveFile(path, [&builder] {
        QString text;
        builder(text);
        return text.toUtf8();
    });
    if (error) {
        ShowSystemError(error);
        return false;
    }
    OpenDocument(path);
    return true;
}

void SetBlankPageFirst(bool on) {
    blankPageFirst = on;
}
