#include "WriteAndOpenReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <chrono>
#include <thread>

#include "Error.h"
#include "Platform.h"
#include "ProgramFolder.h"
#include "RegistryValues.h"
#include "Shell.h"
#include "UiServices.h"

namespace {

bool blankPageFirst = false;

// Writes all of `bytes` to `fd` and closes it: the errno of the first failing call, or 0.
int WriteAndClose(int fd, const QByteArray& bytes) {
    int error = 0;
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0 && error == 0) {
        const ssize_t n = write(fd, next, size_t(left));
        if (n >= 0) {
            next += n;
            left -= n;
        } else if (errno != EINTR) {
            error = errno;
        }
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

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
    const QByteArray name = QFile::encodeName(path);
    unlink(name.constData());  // a missing file is fine; anything else shows in open()
    const int fd = open(name.constData(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ShowSystemError(Error::LastSystemError());
        return false;
    }
    QString text;
    builder(text);
    if (const int error = WriteAndClose(fd, text.toUtf8())) {
        ShowSystemError(Error::System(error));
        return false;
    }
    OpenDocument(path);
    return true;
}

void SetBlankPageFirst(bool on) {
    blankPageFirst = on;
}
