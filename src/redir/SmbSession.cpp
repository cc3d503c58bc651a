#include "SmbSession.h"

#include <fcntl.h>
#include <libsmbclient.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

constexpr int kTimeoutMs = 5000;

// libsmbclient keeps process-wide state (its configuration, its talloc stack frames) that
// two threads must not use at once, even on two contexts; this build of it offers no
// thread support to switch on. So every call into it holds this lock, and a server that
// stops answering holds other connections' calls for up to the 5 s timeout of a call.
std::mutex libraryLock;

// The configuration loaded over the library's own for every context (LoadClientConfiguration),
// under libraryLock. Once for the process is not enough: the library drops its configuration
// when its last context is freed and reads only its own again for the next.
std::string clientConfiguration;

// libsmbclient's errno after a failed call; never 0, which would read as success.
int Failed() {
    return errno != 0 ? -errno : -EIO;
}

void WipeText(std::string& text) {
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// Whether the user holds a Kerberos credential cache: with one, a connect without a user
// name logs in with the ticket, as the desktop's own file manager does.
bool HasKerberosTicket() {
    const char* name = getenv("KRB5CCNAME");
    if (name == nullptr || *name == '\0') {
        return access(("/tmp/krb5cc_" + std::to_string(getuid())).c_str(), R_OK) == 0;
    }
    const std::string cache = name;
    if (cache.rfind("FILE:", 0) == 0) {
        return access(cache.c_str() + 5, R_OK) == 0;
    }
    // KCM:, KEYRING:, DIR: and the like: only the Kerberos library can tell; let it try.
    return cache.find(':') != std::string::npos || access(cache.c_str(), R_OK) == 0;
}

class LibSmbSession : public SmbSession {
  public:
    // One copy of the login, straight into the member that is wiped at the end.
    explicit LibSmbSession(const Login& login) : login_(login) {}

    ~LibSmbSession() override {
        std::lock_guard lock(libraryLock);
        if (context_ != nullptr) {
            // shutdown_ctx = 1: closes the files still open and ends the server sessions.
            smbc_free_context(context_, 1);
        }
        WipeText(login_.password);
    }

    bool Init() {
        std::lock_guard lock(libraryLock);
        context_ = smbc_new_context();
        if (context_ == nullptr) {
            return false;
        }
        smbc_setDebug(context_, 0);
        smbc_setTimeout(context_, kTimeoutMs);
        smbc_setOptionUserData(context_, this);
        // Before the context is initialised, which takes its names from the configuration.
        if (!clientConfiguration.empty()) {
            smbc_setConfiguration(context_, clientConfiguration.c_str());
        }
        smbc_setFunctionAuthDataWithContext(context_, Authenticate);
        if (!login_.user.empty()) {
            // The given user or nothing: a wrong password must fail, not log in as a guest.
            smbc_setOptionNoAutoAnonymousLogin(context_, true);
            smbc_setOptionUseKerberos(context_, false);
            smbc_setOptionUseCCache(context_, false);
            smbc_setUser(context_, login_.user.c_str());
        } else if (HasKerberosTicket()) {
            smbc_setOptionUseKerberos(context_, true);
            smbc_setOptionFallbackAfterKerberos(context_, true);
            smbc_setOptionUseCCache(context_, true);
        } else {
            smbc_setOptionUseKerberos(context_, false);
            smbc_setOptionUseCCache(context_, false);
        }
        if (smbc_init_context(context_) == nullptr) {
            smbc_free_context(context_, 0);
            context_ = nullptr;
            return false;
        }
        return true;
    }

    int ListEntries(const std::string& url, std::vector<Entry>& entries) override {
        std::lock_guard lock(libraryLock);
        entries.clear();
        SMBCFILE* dir = smbc_getFunctionOpendir(context_)(context_, url.c_str());
        if (dir == nullptr) {
            return Failed();
        }
        while (const smbc_dirent* d = smbc_getFunctionReaddir(context_)(context_, dir)) {
            entries.push_back({d->smbc_type, d->name, d->comment != nullptr ? d->comment : ""});
        }
        smbc_getFunctionClosedir(context_)(context_, dir);
        return 0;
    }

    int ListFiles(const std::string& url,
                  const std::function<void(const std::string& name, const struct stat& info)>& each) override {
        std::lock_guard lock(libraryLock);
        SMBCFILE* dir = smbc_getFunctionOpendir(context_)(context_, url.c_str());
        if (dir == nullptr) {
            return Failed();
        }
        struct stat info {};
        while (const libsmb_file_info* f = smbc_getFunctionReaddirPlus2(context_)(context_, dir, &info)) {
            const std::string name = f->name != nullptr ? f->name : "";
            if (!name.empty() && name != "." && name != "..") {
                each(name, info);
            }
            info = {};
        }
        smbc_getFunctionClosedir(context_)(context_, dir);
        return 0;
    }

    int Stat(const std::string& url, struct stat& info) override {
        std::lock_guard lock(libraryLock);
        info = {};
        return smbc_getFunctionStat(context_)(context_, url.c_str(), &info) == 0 ? 0 : Failed();
    }

    int Open(const std::string& url, int flags, mode_t mode, uint64_t& file) override {
        std::lock_guard lock(libraryLock);
        SMBCFILE* f = smbc_getFunctionOpen(context_)(context_, url.c_str(), flags, mode);
        if (f == nullptr) {
            return Failed();
        }
        file = nextFile_++;
        files_[file] = f;
        return 0;
    }

    int Read(uint64_t file, char* buffer, size_t size, off_t offset) override {
        std::lock_guard lock(libraryLock);
        SMBCFILE* f = Find(file);
        if (f == nullptr) {
            return -EBADF;
        }
        if (smbc_getFunctionLseek(context_)(context_, f, offset, SEEK_SET) < 0) {
            return Failed();
        }
        // A short read means the end of the file to FUSE: read until the end or `size`.
        size_t done = 0;
        while (done < size) {
            const ssize_t n = smbc_getFunctionRead(context_)(context_, f, buffer + done, size - done);
            if (n < 0) {
                return done > 0 ? int(done) : Failed();
            }
            if (n == 0) {
                break;
            }
            done += size_t(n);
        }
        return int(done);
    }

    int Write(uint64_t file, const char* buffer, size_t size, off_t offset) override {
        std::lock_guard lock(libraryLock);
        SMBCFILE* f = Find(file);
        if (f == nullptr) {
            return -EBADF;
        }
        if (smbc_getFunctionLseek(context_)(context_, f, offset, SEEK_SET) < 0) {
            return Failed();
        }
        size_t done = 0;
        while (done < size) {
            const ssize_t n = smbc_getFunctionWrite(context_)(context_, f, buffer + done, size - done);
            if (n <= 0) {
                return done > 0 ? int(done) : Failed();
            }
            done += size_t(n);
        }
        return int(done);
    }

    int Close(uint64_t file) override {
        std::lock_guard lock(libraryLock);
        const auto it = files_.find(file);
        if (it == files_.end()) {
            return -EBADF;
        }
        SMBCFILE* f = it->second;
        files_.erase(it);
        // The server writes cached data out on close; its failure is the writer's to know.
        return smbc_getFunctionClose(context_)(context_, f) == 0 ? 0 : Failed();
    }

    int Truncate(const std::string& url, off_t size) override {
        std::lock_guard lock(libraryLock);
        SMBCFILE* f = smbc_getFunctionOpen(context_)(context_, url.c_str(), O_WRONLY, 0);
        if (f == nullptr) {
            return Failed();
        }
        int result = smbc_getFunctionFtruncate(context_)(context_, f, size) == 0 ? 0 : Failed();
        if (smbc_getFunctionClose(context_)(context_, f) != 0 && result == 0) {
            result = Failed();
        }
        return result;
    }

    int MakeFolder(const std::string& url, mode_t mode) override {
        std::lock_guard lock(libraryLock);
        return smbc_getFunctionMkdir(context_)(context_, url.c_str(), mode) == 0 ? 0 : Failed();
    }

    int RemoveFolder(const std::string& url) override {
        std::lock_guard lock(libraryLock);
        return smbc_getFunctionRmdir(context_)(context_, url.c_str()) == 0 ? 0 : Failed();
    }

    int Remove(const std::string& url) override {
        std::lock_guard lock(libraryLock);
        return smbc_getFunctionUnlink(context_)(context_, url.c_str()) == 0 ? 0 : Failed();
    }

    int Rename(const std::string& from, const std::string& to) override {
        std::lock_guard lock(libraryLock);
        return smbc_getFunctionRename(context_)(context_, from.c_str(), context_, to.c_str()) == 0 ? 0 : Failed();
    }

    int Print(const std::string& url, const char* data, size_t size) override {
        std::lock_guard lock(libraryLock);
        SMBCFILE* f = smbc_getFunctionOpenPrintJob(context_)(context_, url.c_str());
        if (f == nullptr) {
            return Failed();
        }
        int result = 0;
        for (size_t done = 0; done < size;) {
            const ssize_t n = smbc_getFunctionWrite(context_)(context_, f, data + done, size - done);
            if (n <= 0) {
                result = n < 0 ? Failed() : -EIO;
                break;
            }
            done += size_t(n);
        }
        // The server queues the job when it is closed: a failed close is a job not printed.
        if (smbc_getFunctionClose(context_)(context_, f) != 0 && result == 0) {
            result = Failed();
        }
        return result;
    }

  private:
    // libsmbclient asks for the login whenever it opens a session to a server (the first
    // call, and again after the server dropped it): always this connection's own.
    static void Authenticate(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupLength,
                             char* user, int userLength, char* password, int passwordLength) {
        const auto* session = static_cast<const LibSmbSession*>(smbc_getOptionUserData(context));
        if (!session->login_.workgroup.empty()) {
            snprintf(workgroup, size_t(workgroupLength), "%s", session->login_.workgroup.c_str());
        }
        snprintf(user, size_t(userLength), "%s", session->login_.user.c_str());
        snprintf(password, size_t(passwordLength), "%s", session->login_.password.c_str());
    }

    SMBCFILE* Find(uint64_t file) const {
        const auto it = files_.find(file);
        return it != files_.end() ? it->second : nullptr;
    }

    Login login_;
    SMBCCTX* context_ = nullptr;
    std::map<uint64_t, SMBCFILE*> files_;
    uint64_t nextFile_ = 1;
};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The library sets up process-wide state (its configuration, in talloc memory) on first
// use and keeps it until the process ends; that is no leak of ours to report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libtalloc.so\n";
}
#endif

int LoadClientConfiguration(const std::string& path) {
    std::lock_guard lock(libraryLock);
    SMBCCTX* context = smbc_new_context();
    if (context == nullptr) {
        return Failed();
    }
    const int result = smbc_setConfiguration(context, path.c_str()) == 0 ? 0 : Failed();
    smbc_free_context(context, 0);
    if (result == 0) {
        clientConfiguration = path;
    }
    return result;
}

SmbSessionFactory LibSmbSessions() {
    return [](const SmbSession::Login& login) -> std::unique_ptr<SmbSession> {
        auto session = std::make_unique<LibSmbSession>(login);
        return session->Init() ? std::move(session) : nullptr;
    };
}
