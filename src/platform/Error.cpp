/*
 * Builds Error values tagged with their number space and turns them into text. System codes go
 * through strerror_r. Documented codes are looked up in a fixed table of code and text pairs, and
 * a documented code not in the table reads "Unknown error N.". ShowSystemError puts that text,
 * optionally prefixed, in an error message box.
 */
#include "Error.h"

#include <cerrno>
#include <cstring>

#include "Platform.h"
#include "UiServices.h"

namespace {

struct DocumentedError {
    uint32_t code;
    const char* text;
};

// Searched linearly by Text; a code not listed here, say 1000, reads "Unknown error 1000.".
constexpr DocumentedError kDocumentedErrors[] = {
    {2, "The system cannot find the file specified."},
    {5, "Access is denied."},
    {8, "Not enough storage is available to process this command."},
    {31, "A device attached to the system is not functioning."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {59, "An unexpected network error occurred."},
    {66, "The network resource type is not correct."},
    {67, "The network name cannot be found."},
    {85, "The local device name is already in use."},
    {86, "The specified network password is not correct."},
    {87, "The parameter is incorrect."},
    {111, "The file name is too long."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {183, "Cannot create a file when that file already exists."},
    {232, "The pipe is being closed."},
    {1200, "The specified device name is invalid."},
    {1202, "The local device name has a remembered connection to another network resource."},
    {1222, "The network is not present or not started."},
    {1231, "The network location cannot be reached."},
    {1326, "The user name or password is incorrect."},
    {2250, "This network connection does not exist."},
    {2401, "There are open files on the connection."},
    {10035, "A non-blocking socket operation could not be completed immediately."},
    {10060,
     "A connection attempt failed because the connected party did not properly respond after a period of "
     "time, or established connection failed because connected host has failed to respond."},
    {10061, "No connection could be made because the target machine actively refused it."},
    {11010, "Request timed out."},
};

}  // namespace

Error Error::System(int errnoValue) {
    return Error(Domain::System, errnoValue);
}

Error Error::Documented(uint32_t code) {
    // The code is kept as an int; Is casts it back to uint32_t before comparing, so the round trip
    // keeps the value.
    return Error(Domain::Documented, int(code));
}

Error Error::LastSystemError() {
    // errno must be read right after the failing call, before anything else can overwrite it.
    return System(errno);
}

QString Error::Text() const {
    switch (domain_) {
        case Domain::None:
            return {};
        case Domain::System: {
            char buffer[256] = {};
            // GNU strerror_r: the text may live in `buffer` or in static storage.
            return QString::fromLocal8Bit(strerror_r(code_, buffer, sizeof buffer));
        }
        case Domain::Documented:
            for (const DocumentedError& e : kDocumentedErrors) {
                if (int(e.code) == code_) {
                    return QString::fromLatin1(e.text);
                }
            }
            break;
    }
    // Reached only for a documented code missing from the table.
    return QString("Unknown error %1.").arg(code_);
}

void ShowSystemError(const Error& error, const QString& prefix) {
    const QString message = error.Text();
    // With a prefix such as "Ping " the box reads "Ping error" above the message; no space is
    // added between prefix and "error".
    const QString text = prefix.isEmpty() ? message : prefix + "error\n" + message;
    Platform::Ui().MessageBox(text, QString(), UiServices::Icon::Error, UiServices::Buttons::Ok);
}
