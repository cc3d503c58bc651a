#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "Error.h"

// The SMB connections of the user's session, the platform's share redirector: on Linux a
// client of corvinet-redir, the per-user daemon that holds the connections for the whole
// session and serves every connected folder share as a subfolder of the NETWORK folder.
// Local names are the subfolders' names; remote names are UNC paths ("\\server\share").
// Errors keep the documented numbers below, each shown with its documented text.
// Every call may wait on the network (a connect up to its 5 s timeout): call from a worker
// thread on a page, or from a command.
class ShareService {
  public:
    static constexpr uint32_t kErrorAccessDenied = 5;         // the share refuses this user
    static constexpr uint32_t kErrorBadNetPath = 53;          // server not found or not answering
    static constexpr uint32_t kErrorUnexpectedNetwork = 59;   // anything else
    static constexpr uint32_t kErrorBadDeviceType = 66;       // the share is not of the kind asked
    static constexpr uint32_t kErrorBadNetName = 67;          // no such share, or a malformed UNC name
    static constexpr uint32_t kErrorAlreadyAssigned = 85;     // the local name holds another share
    static constexpr uint32_t kErrorBadDevice = 1200;         // the local name is not acceptable
    static constexpr uint32_t kErrorDeviceRemembered = 1202;  // the local name is only remembered
    static constexpr uint32_t kErrorLogonFailure = 1326;      // bad user name or password
    static constexpr uint32_t kErrorNotConnected = 2250;      // no connection of that local name
    static constexpr uint32_t kErrorOpenFiles = 2401;         // files are open on the connection

    enum class Kind : uint16_t { Folder = 0, Printer = 1 };

    struct Connection {
        QString local;
        QString remote;  // UNC
        QString user;    // empty: the session's own credentials (a Kerberos ticket) or a guest
        Kind kind = Kind::Folder;
    };

    // One entry of a network enumeration: a workgroup, a server of a workgroup, or a share.
    struct Resource {
        enum class Type : uint8_t { Workgroup, Server, Folder, Printer, Other } type = Type::Other;
        QString name;     // UNC for servers ("\\server") and shares ("\\server\share"); the name for workgroups
        QString comment;  // the server's description of it
    };

    virtual ~ShareService() = default;

    // Connects `remote` under `local` as `user` with `password` (both empty: the session's
    // own credentials; a given user never falls back to a guest). The password is used for
    // this connection only and kept nowhere but in the redirector's memory.
    virtual Error Connect(const QString& local, const QString& remote, const QString& user, const QString& password,
                          Kind kind) = 0;
    // Ends the connection of `local`; without `force`, kErrorOpenFiles while files are open.
    virtual Error Disconnect(const QString& local, bool force) = 0;
    // Ends the connection of `local` as a forced Disconnect does, but the redirector keeps
    // its login: the next Connect of the same local and remote names with no user and no
    // password logs in with it again. Automatic mode sets a share aside while its server is
    // away, since nobody is there to type the password when it comes back. A Disconnect of
    // the name forgets the login.
    virtual Error SetAside(const QString& local) = 0;
    // The connections the redirector holds now.
    virtual Error List(std::vector<Connection>& connections) = 0;
    // The workgroups (empty path), the servers of a workgroup (its name) or the shares of a
    // server ("\\server").
    virtual Error Enumerate(const QString& path, std::vector<Resource>& resources) = 0;

    // Sends `job` as one print job to the printer share connected under `local`, logged in
    // as that connection's user: only the redirector holds its password, so it prints.
    // kErrorNotConnected without such a connection, kErrorBadDeviceType for a folder, EFBIG
    // for a job over 16 MiB; else the system's error from the server.
    virtual Error Print(const QString& local, const QByteArray& job) = 0;

    // What the redirector tells servers about this client, kept in its own configuration
    // and applied when it starts (Restart): its NetBIOS name, the domain of logins that name
    // none, the domain's controller, and whether a server may ask for a password in clear text.
    struct ClientSettings {
        QString clientName;  // empty: the host name's first label in upper case, at most 15 characters
        QString domain;      // empty: none
        QString controller;  // empty: none
        bool clearText = false;
    };
    // A value the configuration cannot hold as given is EINVAL, and nothing is stored: a
    // client name of more than 15 characters or other than letters, digits, "-" and "_"
    // (first a letter or digit); a domain or controller over 255 characters, with a control
    // character or line break, a space at either end, a leading "[", "]", "=", ";" or "#",
    // or a trailing backslash.
    virtual Error GetClientSettings(ClientSettings& settings) = 0;
    virtual Error SetClientSettings(const ClientSettings& settings) = 0;
    // Ends the redirector with every connection it holds; the next call starts it again,
    // with the settings stored by then.
    virtual Error Restart() = 0;

    // The NETWORK folder: where connected folder shares show, whether it is mounted and
    // offered in the file managers, and the switch for both.
    virtual QString NetworkFolder() = 0;
    virtual bool NetworkFolderEnabled() = 0;
    virtual Error SetNetworkFolderEnabled(bool on) = 0;
};
