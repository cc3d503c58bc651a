#include "LinuxPrinterShare.h"

#include <libsmbclient.h>

#include <QUrl>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// libsmbclient keeps process-wide state (its configuration, its talloc stack) that two
// threads must not change at once.
std::mutex libraryMutex;

// A printer share takes jobs from guests; a server that refuses the guest account still
// gets an anonymous login, which the library tries next on its own.
void GuestLogin(SMBCCTX*, const char*, const char*, char*, int, char* user, int userLength, char* password,
                int passwordLength) {
    std::snprintf(user, size_t(userLength), "%s", "guest");
    if (passwordLength > 0) {
        password[0] = '\0';
    }
}

struct ContextFree {
    // Shuts the context's connections down even when a file of it is still open.
    void operator()(SMBCCTX* context) const { smbc_free_context(context, 1); }
};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The library sets up process-wide state (its configuration, in talloc memory) on first
// use and keeps it until the process ends; that is no leak of ours to report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libtalloc.so\n";
}
#endif

QByteArray LinuxPrinterShare::SmbUrl(const QString& printer) {
    QString rest;
    if (printer.startsWith("\\\\")) {
        rest = printer.mid(2);
        rest.replace('\\', '/');
    } else if (printer.startsWith("smb://", Qt::CaseInsensitive)) {
        rest = printer.mid(6);
    } else {
        return {};
    }
    const qsizetype slash = rest.indexOf('/');
    const QString server = rest.left(slash);
    const QString share = slash < 0 ? QString() : rest.mid(slash + 1);
    if (server.isEmpty() || share.isEmpty()) {
        return {};
    }
    return "smb://" + QUrl::toPercentEncoding(server) + "/" + QUrl::toPercentEncoding(share, "/");
}

PrinterShare::Result LinuxPrinterShare::Print(const QString& printer, const QByteArray& job) {
    const QByteArray url = SmbUrl(printer);
    if (url.isEmpty()) {
        return Result::NotOpened;
    }
    std::lock_guard lock(libraryMutex);
    std::unique_ptr<SMBCCTX, ContextFree> context(smbc_new_context());
    if (!context) {
        return Result::NotOpened;
    }
    SMBCCTX* c = context.get();
    smbc_setDebug(c, 0);
    smbc_setTimeout(c, kTimeoutMs);
    // Neither the user's Kerberos tickets nor winbind's cache: the job goes as a guest.
    smbc_setOptionUseCCache(c, false);
    smbc_setOptionUseKerberos(c, false);
    smbc_setUser(c, "guest");
    smbc_setFunctionAuthDataWithContext(c, GuestLogin);
    if (smbc_init_context(c) == nullptr) {
        return Result::NotOpened;
    }
    SMBCFILE* file = smbc_getFunctionOpenPrintJob(c)(c, url.constData());
    if (file == nullptr) {
        return Result::NotOpened;
    }
    bool complete = true;
    for (qsizetype done = 0; done < job.size();) {
        const ssize_t n = smbc_getFunctionWrite(c)(c, file, job.constData() + done, size_t(job.size() - done));
        if (n <= 0) {
            complete = false;
            break;
        }
        done += n;
    }
    // The server queues the job when it is closed.
    if (smbc_getFunctionClose(c)(c, file) != 0) {
        complete = false;
    }
    return complete ? Result::Printed : Result::WriteFailed;
}
