/*
 * Defines the wire format between the program and its share redirector: each request or answer is
 * one compact JSON object on one line, and decoding accepts only the exact keys, types and bounds
 * each operation allows. ReadLine and WriteAll move such lines over a socket, each under one
 * deadline, and Wipe clears password bytes once they are used. The rest names the files both sides
 * agree on under the XDG runtime and config folders, and reads, checks and writes the Samba-style
 * client settings file.
 */
#include "RedirProtocol.h"

#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>

namespace RedirProtocol {

namespace {

// One row per operation: Encode looks up the name to write, and DecodeRequest finds the row whose
// name matches and requires its keys with no others, so a new operation needs a row here and a
// case in both switches.
struct OpName {
    Request::Op op;
    const char* name;
    QStringList keys;  // besides "op"
};

const OpName kOps[] = {
    {Request::Op::Connect, "connect", {"local", "remote", "user", "password", "kind"}},
    {Request::Op::Disconnect, "disconnect", {"local", "force"}},
    {Request::Op::SetAside, "set-aside", {"local"}},
    {Request::Op::List, "list", {}},
    {Request::Op::Enumerate, "enumerate", {"path"}},
    {Request::Op::NetworkFolder, "network-folder", {"on"}},
    {Request::Op::Print, "print", {"local", "job"}},
    {Request::Op::Quit, "quit", {}},
};

// Compact JSON holds no raw newline (newlines inside strings are escaped), so the appended one is
// the only one and ReadLine can split on it.
QByteArray Line(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The object of `line`, or nothing when the line is not one JSON object of `bound` bytes.
std::optional<QJsonObject> ObjectOf(const QByteArray& line, qsizetype bound) {
    // The size is checked first so that an oversized line is never parsed.
    if (line.size() > bound) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

bool HasExactly(const QJsonObject& object, const QStringList& keys) {
    // Equal sizes plus every wanted key present leave no room for an extra one: set-aside wants
    // {op, local}, so {op, local, force} fails the size test and {op, path} fails the contains
    // test.
    if (object.size() != keys.size()) {
        return false;
    }
    for (const QString& key : keys) {
        if (!object.contains(key)) {
            return false;
        }
    }
    return true;
}

bool ReadText(const QJsonObject& object, const char* key, QString& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    // out is written even when the text then fails; callers drop the whole result on false.
    // Strings longer than kMaxText, or holding a NUL, are refused.
    return out.size() <= kMaxText && !out.contains(QChar(0));
}

bool ReadBool(const QJsonObject& object, const char* key, bool& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing or non-bool value reads as false and fails.
    out = value.toBool();
    return value.isBool();
}

// A whole number in [low, high].
bool ReadNumber(const QJsonObject& object, const char* key, double low, double high, int64_t& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    // Written as a negated range test so that a NaN fails too; the round trip through int64_t
    // refuses fractions: 1.5 becomes 1, 1.0 differs from 1.5, and it fails.
    if (!(number >= low && number <= high) || number != double(int64_t(number))) {
        return false;
    }
    out = int64_t(number);
    return true;
}

// Base64 of at most kMaxPrintJob bytes, nothing else.
bool ReadJob(const QJsonObject& object, QByteArray& job) {
    const QJsonValue value = object.value(QLatin1String("job"));
    if (!value.isString()) {
        return false;
    }
    const QString text = value.toString();
    // Padded Base64 takes 4 characters per started 3 bytes, so this is the longest encoding of
    // kMaxPrintJob bytes: for 10 bytes, (10 + 2) / 3 * 4 = 16. Longer text is refused before any
    // decoding.
    if (text.size() > (kMaxPrintJob + 2) / 3 * 4) {
        return false;
    }
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            return false;  // toLatin1 would turn it into a "?" that decodes as nothing
        }
    }
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Only the one spelling that encodes it: what is read is what the client meant to send.
    if (!decoded || decoded.decoded.size() > kMaxPrintJob || decoded.decoded.toBase64() != text.toLatin1()) {
        // Unpadded "QQ" is refused by this test whichever way the decoder takes it: it either
        // fails to decode or re-encodes as "QQ==".
        return false;
    }
    job = std::move(decoded.decoded);
    return true;
}

bool ReadKind(const QJsonObject& object, ShareService::Kind& kind) {
    int64_t number = 0;
    // Only 0 and 1 pass, so the cast below only ever sees those two values.
    if (!ReadNumber(object, "kind", 0, 1, number)) {
        return false;
    }
    kind = ShareService::Kind(number);
    return true;
}

// Returns the variable only when it is an absolute path; an unset, empty or relative one falls
// back to `otherwise`.
QString Environment(const char* name, const QString& otherwise) {
    const QString value = qEnvironmentVariable(name);
    // XDG base directories: a relative path is invalid and ignored.
    return value.startsWith('/') ? value : otherwise;
}

}  // namespace

QByteArray Encode(const Request& request) {
    QJsonObject object;
    // Each key written below is one that DecodeRequest expects for that op, so an encoded request
    // decodes again.
    for (const OpName& op : kOps) {
        if (op.op == request.op) {
            object["op"] = op.name;
        }
    }
    switch (request.op) {
        case Request::Op::Connect:
            object["local"] = request.local;
            object["remote"] = request.remote;
            object["user"] = request.user;
            object["password"] = request.password;
            object["kind"] = int(request.kind);
            break;
        case Request::Op::Disconnect:
            object["local"] = request.local;
            object["force"] = request.force;
            break;
        case Request::Op::SetAside:
            object["local"] = request.local;
            break;
        case Request::Op::List:
            break;
        case Request::Op::Enumerate:
            object["path"] = request.path;
            break;
        case Request::Op::NetworkFolder:
            object["on"] = request.on;
            break;
        case Request::Op::Print:
            object["local"] = request.local;
            // The job goes as padded standard Base64, the one spelling ReadJob accepts.
            object["job"] = QString::fromLatin1(request.job.toBase64());
            break;
        case Request::Op::Quit:
            break;
    }
    return Line(object);
}

std::optional<Request> DecodeRequest(const QByteArray& line) {
    // The first bound is the one for a print line; the tighter kMaxRequestLine can only be applied
    // below, once the op is known.
    const std::optional<QJsonObject> object = ObjectOf(line, kMaxPrintRequestLine);
    if (!object) {
        return std::nullopt;
    }
    // A missing or non-string "op" gives an empty name, which matches no row.
    const QString name = object->value("op").toString();
    const OpName* op = nullptr;
    for (const OpName& candidate : kOps) {
        if (name == QLatin1String(candidate.name)) {
            op = &candidate;
        }
    }
    if (op == nullptr || !HasExactly(*object, QStringList{"op"} + op->keys) ||
        (op->op != Request::Op::Print && line.size() > kMaxRequestLine)) {
        return std::nullopt;
    }
    Request request;
    request.op = op->op;
    bool ok = true;
    switch (request.op) {
        case Request::Op::Connect:
            ok = ReadText(*object, "local", request.local) && ReadText(*object, "remote", request.remote) &&
                 ReadText(*object, "user", request.user) && ReadText(*object, "password", request.password) &&
                 ReadKind(*object, request.kind);
            break;
        case Request::Op::Disconnect:
            ok = ReadText(*object, "local", request.local) && ReadBool(*object, "force", request.force);
            break;
        case Request::Op::SetAside:
            ok = ReadText(*object, "local", request.local);
            break;
        case Request::Op::List:
            break;
        case Request::Op::Enumerate:
            ok = ReadText(*object, "path", request.path);
            break;
        case Request::Op::NetworkFolder:
            ok = ReadBool(*object, "on", request.on);
            break;
        case Request::Op::Print:
            ok = ReadText(*object, "local", request.local) && ReadJob(*object, request.job);
            break;
        case Request::Op::Quit:
            break;
    }
    if (!ok) {
        // A Connect that fails after its password was read would otherwise keep it in memory until
        // the Request is freed.
        Wipe(request.password);
        return std::nullopt;
    }
    return request;
}

// domain and code are always written; empty lists are left out, and DecodeAnswer reads their
// absence back as empty.
QByteArray Encode(const Answer& answer) {
    QJsonObject object;
    object["domain"] = int(answer.error.domain());
    object["code"] = answer.error.code();
    if (!answer.connections.empty()) {
        QJsonArray connections;
        for (const ShareService::Connection& c : answer.connections) {
            connections.append(
                QJsonObject{{"local", c.local}, {"remote", c.remote}, {"user", c.user}, {"kind", int(c.kind)}});
        }
        object["connections"] = connections;
    }
    if (!answer.resources.empty()) {
        QJsonArray resources;
        for (const ShareService::Resource& r : answer.resources) {
            resources.append(QJsonObject{{"type", int(r.type)}, {"name", r.name}, {"comment", r.comment}});
        }
        object["resources"] = resources;
    }
    return Line(object);
}

std::optional<Answer> DecodeAnswer(const QByteArray& line) {
    const std::optional<QJsonObject> object = ObjectOf(line, kMaxAnswerLine);
    if (!object) {
        return std::nullopt;
    }
    // Any key beyond the four known ones refuses the whole answer.
    for (const QString& key : object->keys()) {
        if (key != "domain" && key != "code" && key != "connections" && key != "resources") {
            return std::nullopt;
        }
    }
    Answer answer;
    int64_t domain = 0;
    int64_t code = 0;
    // code is capped at INT32_MAX here and checked per domain below.
    if (!ReadNumber(*object, "domain", 0, 2, domain) || !ReadNumber(*object, "code", 0, INT32_MAX, code)) {
        return std::nullopt;
    }
    // None requires code 0, System a code from 1 to 4095, and Documented any code but 0.
    switch (Error::Domain(domain)) {
        case Error::Domain::None:
            if (code != 0) {
                return std::nullopt;
            }
            break;
        case Error::Domain::System:
            if (code == 0 || code > 4095) {
                return std::nullopt;
            }
            answer.error = Error::System(int(code));
            break;
        case Error::Domain::Documented:
            if (code == 0) {
                return std::nullopt;
            }
            answer.error = Error::Documented(uint32_t(code));
            break;
    }
    if (object->contains("connections")) {
        const QJsonValue list = object->value("connections");
        // The entry count is bounded before any entry is read.
        if (!list.isArray() || size_t(list.toArray().size()) > kMaxEntries) {
            return std::nullopt;
        }
        for (const QJsonValue& item : list.toArray()) {
            // toObject gives an empty object for an item that is not an object; the isObject test
            // refuses such an item.
            const QJsonObject entry = item.toObject();
            ShareService::Connection c;
            if (!item.isObject() || !HasExactly(entry, {"local", "remote", "user", "kind"}) ||
                !ReadText(entry, "local", c.local) || !ReadText(entry, "remote", c.remote) ||
                !ReadText(entry, "user", c.user) || !ReadKind(entry, c.kind)) {
                return std::nullopt;
            }
            answer.connections.push_back(c);
        }
    }
    if (object->contains("resources")) {
        const QJsonValue list = object->value("resources");
        if (!list.isArray() || size_t(list.toArray().size()) > kMaxEntries) {
            return std::nullopt;
        }
        for (const QJsonValue& item : list.toArray()) {
            const QJsonObject entry = item.toObject();
            ShareService::Resource r;
            int64_t type = 0;
            if (!item.isObject() || !HasExactly(entry, {"type", "name", "comment"}) ||
                !ReadNumber(entry, "type", 0, int(ShareService::Resource::Type::Other), type) ||
                !ReadText(entry, "name", r.name) || !ReadText(entry, "comment", r.comment)) {
                return std::nullopt;
            }
            r.type = ShareService::Resource::Type(type);
            answer.resources.push_back(r);
        }
    }
    return answer;
}

// A monotonic clock, so changes to the wall clock neither shorten nor stretch a deadline given in
// these milliseconds.
int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {

// Waits until `fd` is ready for `events` or the deadline passes: 0 or an errno value.
int WaitFor(int fd, short events, int64_t deadlineMs) {
    for (;;) {
        // The time left is recomputed each round, so an interrupted poll does not extend the
        // deadline: with 300 ms left and an interrupt after 100, the next poll waits about 200.
        const int64_t left = deadlineMs - NowMs();
        if (left <= 0) {
            return ETIMEDOUT;
        }
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, int(std::min<int64_t>(left, INT32_MAX)));
        // Any returned event counts, POLLHUP and POLLERR included; the recv or send that follows
        // reports what went wrong.
        if (n > 0) {
            return 0;
        }
        if (n < 0 && errno != EINTR) {
            return errno;
        }
    }
}

}  // namespace

// Reads until a newline and returns the line without it: 0 when it is whole, EMSGSIZE past
// `bound`, ECONNRESET at end of stream, ETIMEDOUT at the deadline.
int ReadLine(int fd, qsizetype bound, int64_t deadlineMs, QByteArray& line) {
    line.clear();
    // Room for a whole request up front: a buffer that grew would leave copies of a
    // password behind in the memory it gave back.
    line.reserve(std::min<qsizetype>(bound, kMaxRequestLine) + qsizetype(sizeof(char[4096])));
    char buffer[4096];
    for (;;) {
        if (const int error = WaitFor(fd, POLLIN, deadlineMs)) {
            return error;
        }
        // MSG_DONTWAIT keeps a readiness that vanished from blocking past the deadline; EAGAIN
        // just goes back to waiting.
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return ECONNRESET;  // the other end went before the line was whole
        }
        const char* end = static_cast<const char*>(memchr(buffer, '\n', size_t(n)));
        line.append(buffer, end != nullptr ? end - buffer : n);
        // The stack buffer is cleared after each read so that no password stays on the stack.
        explicit_bzero(buffer, sizeof buffer);
        // The test follows the append, so a line may grow past `bound` by up to one read before it
        // is refused.
        if (line.size() > bound) {
            return EMSGSIZE;
        }
        if (end != nullptr) {
            return 0;
        }
    }
}

// Returns 0 once every byte is sent; a partial send advances `done`, and one deadline covers the
// whole write.
int WriteAll(int fd, const QByteArray& bytes, int64_t deadlineMs) {
    for (qsizetype done = 0; done < bytes.size();) {
        if (const int error = WaitFor(fd, POLLOUT, deadlineMs)) {
            return error;
        }
        // MSG_NOSIGNAL: a reader that went away is an error here, not a SIGPIPE for the process.
        const ssize_t n = send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return errno;
        }
        done += n;
    }
    return 0;
}

// Only bytes that no other text shares: wiping a shared one would first copy it.
void Wipe(QByteArray& bytes) {
    // clear() then empties the object whether or not its bytes were wiped.
    if (!bytes.isEmpty() && bytes.isDetached()) {
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    }
    bytes.clear();
}

void Wipe(QString& text) {
    // size() counts UTF-16 units, hence the multiplication by sizeof(QChar).
    if (!text.isEmpty() && text.isDetached()) {
        explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
    }
    text.clear();
}

QString RuntimeFolder() {
    // An absolute XDG_RUNTIME_DIR wins; otherwise user id 1000 gives /run/user/1000/corvinet.
    return Environment("XDG_RUNTIME_DIR", QString("/run/user/%1").arg(getuid())) + "/corvinet";
}

QString ControlSocketPath() {
    return RuntimeFolder() + "/control";
}

QString LockFilePath() {
    return RuntimeFolder() + "/lock";
}

QString NetworkFolderPath() {
    return RuntimeFolder() + "/NETWORK";
}

QString NetworkFolderSwitchPath() {
    // Under XDG_CONFIG_HOME, or under ~/.config when that is unset or relative.
    return Environment("XDG_CONFIG_HOME", QDir::homePath() + "/.config") + "/corvinet/network-folder";
}

bool NetworkFolderSwitchOn() {
    QFile file(NetworkFolderSwitchPath());
    // On only when the file opens and its first 16 bytes, trimmed, are exactly "1"; a missing file
    // means off.
    return file.open(QIODevice::ReadOnly) && file.read(16).trimmed() == "1";
}

QString ClientSettingsPath() {
    return Environment("XDG_CONFIG_HOME", QDir::homePath() + "/.config") + "/corvinet/smb.conf";
}

QString LoadedClientSettingsPath() {
    return RuntimeFolder() + "/smb.conf";
}

namespace {

constexpr qsizetype kMaxClientName = 15;  // a NetBIOS name's room
constexpr qsizetype kMaxHostText = 255;   // a DNS name's

// The empty name passes (the loop never runs) and means no name; otherwise up to 15 characters,
// the first a letter or digit, the rest also '-' or '_': "PC-1" passes, while "-PC" and "PC 1"
// fail.
bool ValidClientName(const QString& name) {
    if (name.size() > kMaxClientName) {
        return false;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && (i == 0 || (c != '-' && c != '_'))) {
            return false;
        }
    }
    return true;
}

bool ValidHostText(const QString& text) {
    if (text.isEmpty()) {
        return true;
    }
    // Leading or trailing spaces would be trimmed away by the parser, a trailing backslash would
    // continue the line in Samba's reading, and a leading '[', ';' or '#' would read as a section
    // or a comment.
    if (text.size() > kMaxHostText || text.front().isSpace() || text.back().isSpace() || text.back() == '\\' ||
        QStringView(u"[]=;#").contains(text.front())) {
        return false;
    }
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        // Control characters, line and paragraph separators and U+0085 could split the one line
        // the value is written on; every surrogate unit is refused too, so any character beyond
        // the BMP fails.
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph || category == QChar::Other_Surrogate || c.unicode() == 0x85) {
            return false;
        }
    }
    return true;
}

// A key as Samba compares them: without case and spaces.
QByteArray KeyOf(const QByteArray& text) {
    QByteArray key;
    for (const char c : text) {
        if (c != ' ' && c != '\t') {
            key += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    return key;
}

}  // namespace

Error CheckClientSettings(const ShareService::ClientSettings& settings) {
    return ValidClientName(settings.clientName) && ValidHostText(settings.domain) && ValidHostText(settings.controller)
               ? Error()
               : Error::System(EINVAL);
}

// Writes only keys that ParseClientSettings reads; empty fields are left out, while the clear-text
// flag is always written.
QByteArray FormatClientSettings(const ShareService::ClientSettings& settings) {
    QByteArray text =
        "# corvinet's share redirector: what it tells servers about this client. It reads this\n"
        "# file when it starts and only the keys below.\n"
        "[global]\n";
    if (!settings.clientName.isEmpty()) {
        text += "    netbios name = " + settings.clientName.toUtf8() + "\n";
    }
    if (!settings.domain.isEmpty()) {
        text += "    workgroup = " + settings.domain.toUtf8() + "\n";
    }
    if (!settings.controller.isEmpty()) {
        text +=
            "    # libsmbclient's NTLM login contacts no controller and Kerberos finds its own KDC:\n"
            "    # the controller is kept here for the user.\n"
            "    password server = " +
            settings.controller.toUtf8() + "\n";
    }
    // Samba calls the key deprecated; it is still what lets a server ask for the password in
    // clear text.
    text += QByteArray("    client plaintext auth = ") + (settings.clearText ? "yes" : "no") + "\n";
    return text;
}

ShareService::ClientSettings ParseClientSettings(const QByteArray& text) {
    ShareService::ClientSettings settings;
    bool global = false;
    // Only the first kMaxClientSettingsFile bytes are read, and every line is trimmed first.
    for (const QByteArray& raw : text.left(kMaxClientSettingsFile).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) {
            continue;
        }
        if (line.startsWith('[')) {
            // A header turns reading on only for [global], compared as KeyOf does: "[ Global ]"
            // counts, and "[printers]" turns reading off until the next [global].
            global = line.endsWith(']') && KeyOf(line.mid(1, line.size() - 2)) == "global";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!global || equals < 0) {
            continue;
        }
        const QByteArray key = KeyOf(line.left(equals));
        const QByteArray rawValue = line.mid(equals + 1).trimmed();
        if (rawValue.contains('\0')) {
            continue;
        }
        const QString value = QString::fromUtf8(rawValue);
        // A later valid line overrides an earlier one; an invalid value keeps what came before, so
        // "netbios name = -bad" leaves the name of a previous line or the default.
        if (key == "netbiosname" && ValidClientName(value)) {
            settings.clientName = value;
        } else if (key == "workgroup" && ValidHostText(value)) {
            settings.domain = value;
        } else if (key == "passwordserver" && ValidHostText(value)) {
            settings.controller = value;
        } else if (key == "clientplaintextauth") {
            // Unrecognized words such as "maybe" leave the flag as it was.
            const QByteArray flag = rawValue.toLower();
            if (flag == "yes" || flag == "true" || flag == "1" || flag == "on") {
                settings.clearText = true;
            } else if (flag == "no" || flag == "false" || flag == "0" || flag == "off") {
                settings.clearText = false;
            }
        }
    }
    return settings;
}

Error ReadClientSettings(const QString& path, ShareService::ClientSettings& settings) {
    // Cleared first, so a missing file yields the defaults together with success.
    settings = {};
    QFile file(path);
    // errno is reset so that a value left by an earlier call is not reported as this open's cause;
    // EIO stands in when the open set none.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        // Only a file that is not there counts as empty settings; any other failure to open is an
        // error.
        if (file.error() == QFileDevice::OpenError && !file.exists()) {
            return {};
        }
        return Error::System(errno != 0 ? errno : EIO);
    }
    settings = ParseClientSettings(file.read(kMaxClientSettingsFile));
    return {};
}

Error WriteClientSettings(const QString& path, const ShareService::ClientSettings& settings) {
    if (Error error = CheckClientSettings(settings)) {
        return error;
    }
    errno = 0;
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return Error::System(errno != 0 ? errno : EACCES);
    }
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed write
    // leaves the old settings whole.
    QSaveFile file(path);
    const QByteArray text = FormatClientSettings(settings);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        return Error::System(errno != 0 ? errno : EIO);
    }
    return {};
}

}  // namespace RedirProtocol
