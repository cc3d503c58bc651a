/*
 * Implements the staged connect decisions: checks of the local and UNC names, the smb URL for a
 * parsed name, and the mapping of libsmbclient errno values to documented codes at the server
 * stage, the share list and the share's root. Unreachable and Refused are the two errno groups the
 * stages share. Each stage tests them in its own order, so the same errno can give different codes
 * by stage.
 */
#include "ConnectStages.h"

#include <QUrl>
#include <cerrno>

namespace ConnectStages {

namespace {

bool HasControl(const QString& text) {
    for (const QChar c : text) {
        // Any C0 control character or DEL counts; characters above 0x7f pass.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

// The errno values of a server that cannot be found or reached: the name look-up, the
// TCP connect and a session that the network cut.
bool Unreachable(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ENETUNREACH:
        case ENETDOWN:
        case ETIMEDOUT:
        case ECONNREFUSED:
        case ECONNRESET:
        case ECONNABORTED:
        case EPIPE:
            return true;
        default:
            return false;
    }
}

bool Refused(int error) {
    return error == EACCES || error == EPERM;
}

}  // namespace

bool ValidLocalName(const QString& local) {
    // The limit is on UTF-8 bytes, not characters: a name of 100 three-byte characters is 300
    // bytes and fails.
    return !local.isEmpty() && local != "." && local != ".." && !local.contains('/') && !HasControl(local) &&
           local.toUtf8().size() <= 255;
}

std::optional<RemoteName> ParseRemote(const QString& unc) {
    if (!unc.startsWith("\\\\")) {
        return std::nullopt;
    }
    QString rest = unc.mid(2);
    // Only one trailing backslash is dropped, so "\\srv\share\\" leaves an empty third part and is
    // refused.
    if (rest.endsWith('\\')) {
        rest.chop(1);
    }
    const QStringList parts = rest.split('\\');
    // Exactly a server and a share: "\\srv\share\dir" splits into three parts and is refused.
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty() || HasControl(rest)) {
        return std::nullopt;
    }
    for (const QChar c : parts[0]) {
        if (QStringLiteral("@:/?#%").contains(c)) {
            return std::nullopt;
        }
    }
    // A slash in the share would add a path level to the URL that ShareUrl builds.
    if (parts[1].contains('/')) {
        return std::nullopt;
    }
    return RemoteName{parts[0], parts[1]};
}

std::string ShareUrl(const RemoteName& remote, const std::string& path) {
    QByteArray url = "smb://" + QUrl::toPercentEncoding(remote.server) + "/" + QUrl::toPercentEncoding(remote.share);
    // Slash is excluded from the encoding so path levels stay; the empty default path adds
    // nothing.
    url += QByteArray::fromStdString(path).toPercentEncoding("/");
    return url.toStdString();
}

std::optional<uint32_t> ServerStageError(int error) {
    // Unreachable is tested before Refused; an errno in neither group, such as EIO, gives nothing
    // and the connect goes on without the list.
    if (Unreachable(error)) {
        return ShareService::kErrorBadNetPath;
    }
    if (Refused(error)) {
        return ShareService::kErrorLogonFailure;
    }
    return std::nullopt;
}

uint32_t ShareListError(const std::vector<SmbSession::Entry>& shares, const QString& share, ShareService::Kind kind) {
    for (const SmbSession::Entry& entry : shares) {
        // Names match regardless of case; the first matching entry decides.
        if (QString::fromStdString(entry.name).compare(share, Qt::CaseInsensitive) != 0) {
            continue;
        }
        const unsigned wanted =
            kind == ShareService::Kind::Printer ? SmbSession::Entry::PrinterShare : SmbSession::Entry::FileShare;
        // Asking for a printer under a name listed as a file share gives kErrorBadDeviceType, and
        // the other way round.
        return entry.type == wanted ? 0 : ShareService::kErrorBadDeviceType;
    }
    return ShareService::kErrorBadNetName;
}

uint32_t ShareStageError(int error) {
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
        return ShareService::kErrorBadNetName;  // the server answered the stage before
    }
    if (error == ENOTDIR) {
        return ShareService::kErrorBadDeviceType;
    }
    if (Refused(error)) {
        return ShareService::kErrorAccessDenied;
    }
    // ENOENT, ENODEV and ENXIO were taken above, so here Unreachable adds only the other network
    // errors; anything left, such as EIO, gets the catch-all code.
    if (Unreachable(error)) {
        return ShareService::kErrorBadNetPath;
    }
    return ShareService::kErrorUnexpectedNetwork;
}

}  // namespace ConnectStages
