#include "LinuxPrinterShare.h"

#include <libsmbclient.h>

#include <QUrl>
#include <cstdio>
#include <memory>
#include <mutex>

#include "LoadedLibrary.h"

namespace {

// Samba's client library and the hundred libraries it needs are loaded when the first
// job is printed, not each time the program starts: most runs never print, and loading
// them took most of every command's start-up.
struct SmbLibrary {
    decltype(&smbc_new_context) newContext = nullptr;
    decltype(&smbc_free_context) freeContext = nullptr;
    decltype(&smbc_init_context) initContext = nullptr;
    decltype(&smbc_setDebug) setDebug = nullptr;
    decltype(&smbc_setTimeout) setTimeout = nullptr;
    decltype(&smbc_setOptionUseCCache) setOptionUseCCache = nullptr;
    decltype(&smbc_setOptionUseKerberos) setOptionUseKerberos = nullptr;
    decltype(&smbc_setUser) setUser = nullptr;
    decltype(&smbc_setFunctionAuthDataWithContext) setFunctionAuthDataWithContext = nullptr;
    decltype(&smbc_getFunctionOpenPrintJob) getFunctionOpenPrintJob = nullptr;
    decltype(&smbc_getFunctionWrite) getFunctionWrite = nullptr;
    decltype(&smbc_getFunctionClose) getFunctionClose = nullptr;

    // The library of the process, loaded on first use; nullptr when it cannot be loaded.
    static const SmbLibrary* Get() {
        static const std::unique_ptr<SmbLibrary> library = Load();
        return library.get();
    }

  private:
    static std::unique_ptr<SmbLibrary> Load() {
        LoadedLibrary smb({"libsmbclient.so.0"});
        auto library = std::make_unique<SmbLibrary>();
        smb.Resolve(library->newContext, "smbc_new_context");
        smb.Resolve(library->freeContext, "smbc_free_context");
        smb.Resolve(library->initContext, "smbc_init_context");
        smb.Resolve(library->setDebug, "smbc_setDebug");
        smb.Resolve(library->setTimeout, "smbc_setTimeout");
        smb.Resolve(library->setOptionUseCCache, "smbc_setOptionUseCCache");
        smb.Resolve(library->setOptionUseKerberos, "smbc_setOptionUseKerberos");
        smb.Resolve(library->setUser, "smbc_setUser");
        smb.Resolve(library->setFunctionAuthDataWithContext, "smbc_setFunctionAuthDataWithContext");
        smb.Resolve(library->getFunctionOpenPrintJob, "smbc_getFunctionOpenPrintJob");
        smb.Resolve(library->getFunctionWrite, "smbc_getFunctionWrite");
        smb.Resolve(library->getFunctionClose, "smbc_getFunctionClose");
        return smb.Complete() ? std::move(library) : nullptr;
    }
};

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
    const SmbLibrary* smb;
    // Shuts the context's connections down even when a file of it is still open.
    void operator()(SMBCCTX* context) const { smb->freeContext(context, 1); }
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
    const SmbLibrary* smb = SmbLibrary::Get();
    if (smb == nullptr) {
        return Result::NotOpened;
    }
    std::lock_guard lock(libraryMutex);
    std::unique_ptr<SMBCCTX, ContextFree> context(smb->newContext(), ContextFree{smb});
    if (!context) {
        return Result::NotOpened;
    }
    SMBCCTX* c = context.get();
    smb->setDebug(c, 0);
    smb->setTimeout(c, kTimeoutMs);
    // Neither the user's Kerberos tickets nor winbind's cache: the job goes as a guest.
    smb->setOptionUseCCache(c, false);
    smb->setOptionUseKerberos(c, false);
    smb->setUser(c, "guest");
    smb->setFunctionAuthDataWithContext(c, GuestLogin);
    if (smb->initContext(c) == nullptr) {
        return Result::NotOpened;
    }
    SMBCFILE* file = smb->getFunctionOpenPrintJob(c)(c, url.constData());
    if (file == nullptr) {
        return Result::NotOpened;
    }
    bool complete = true;
    for (qsizetype done = 0; done < job.size();) {
        const ssize_t n = smb->getFunctionWrite(c)(c, file, job.constData() + done, size_t(job.size() - done));
        if (n <= 0) {
            complete = false;
            break;
        }
        done += n;
    }
    // The server queues the job when it is closed.
    if (smb->getFunctionClose(c)(c, file) != 0) {
        complete = false;
    }
    return complete ? Result::Printed : Result::WriteFailed;
}
