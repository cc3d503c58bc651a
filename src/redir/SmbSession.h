#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One libsmbclient context: what ShareConnections asks of a server, by smb:// URL. It is
// the seam for tests, which put a scripted session in its place. Calls return 0 (or a
// count) or a negative errno value, as libsmbclient reported it; a session is used by one
// thread at a time.
class SmbSession {
  public:
    // Who the session logs in as. All empty: the user's Kerberos ticket when there is
    // one, else an anonymous (guest) login; a given user never falls back to anonymous.
    struct Login {
        std::string workgroup;  // empty: the configuration's own
        std::string user;
        std::string password;
    };

    // An entry of a workgroup, server or share list (libsmbclient's smbc_type values).
    struct Entry {
        enum Type : unsigned { Workgroup = 1, Server, FileShare, PrinterShare, CommsShare, IpcShare, Dir, File, Link };
        unsigned type = 0;
        std::string name;
        std::string comment;
    };

    virtual ~SmbSession() = default;

    // The workgroups ("smb://"), the servers of a workgroup or the shares of a server.
    virtual int ListEntries(const std::string& url, std::vector<Entry>& entries) = 0;
    // The files of a folder of a share, without "." and "..".
    virtual int ListFiles(const std::string& url,
                          const std::function<void(const std::string& name, const struct stat& info)>& each) = 0;
    virtual int Stat(const std::string& url, struct stat& info) = 0;
    // `file` names the open file in the calls below until Close.
    virtual int Open(const std::string& url, int flags, mode_t mode, uint64_t& file) = 0;
    virtual int Read(uint64_t file, char* buffer, size_t size, off_t offset) = 0;
    virtual int Write(uint64_t file, const char* buffer, size_t size, off_t offset) = 0;
    virtual int Close(uint64_t file) = 0;
    virtual int Truncate(const std::string& url, off_t size) = 0;
    virtual int MakeFolder(const std::string& url, mode_t mode) = 0;
    virtual int RemoveFolder(const std::string& url) = 0;
    virtual int Remove(const std::string& url) = 0;
    virtual int Rename(const std::string& from, const std::string& to) = 0;
    // `size` bytes as one print job to the printer share at `url` ("smb://server/share"),
    // queued when the server has them all.
    virtual int Print(const std::string& url, const char* data, size_t size) = 0;
};

// Makes the session of one connection. The real one (LibSmbSession) gets a context with
// the 5 s timeout; nullptr when the library could not make one.
using SmbSessionFactory = std::function<std::unique_ptr<SmbSession>(const SmbSession::Login& login)>;

// libsmbclient's sessions, for the daemon.
SmbSessionFactory LibSmbSessions();

// Loads the Samba client configuration at `path` over the one libsmbclient read on its own
// (~/.smb/smb.conf or the system's) into every session made after it (their client name
// and workgroup come from it): called at the daemon's start. 0 or a negative errno, and
// then no session loads it.
int LoadClientConfiguration(const std::string& path);
