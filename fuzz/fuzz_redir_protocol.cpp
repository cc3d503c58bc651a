// Feeds arbitrary bytes to both readers of the share redirector's control grammar, as a
// confused or hostile client (or a daemon of another version) would send them: whatever
// reads as a request or answer keeps its bounds and comes back unchanged from its own
// encoding, which is one line. The same bytes as the client settings' file: what is read
// passes the writer's own check and reads back the same from the file written of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "RedirProtocol.h"

namespace {

bool Bounded(const QString& text) {
    return text.size() <= RedirProtocol::kMaxText && !text.contains(QChar(0));
}

bool OneLine(const QByteArray& line) {
    return line.endsWith('\n') && line.count('\n') == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const std::optional<RedirProtocol::Request> request = RedirProtocol::DecodeRequest(bytes)) {
        for (const QString* text :
             {&request->local, &request->remote, &request->user, &request->password, &request->path}) {
            if (!Bounded(*text)) {
                abort();
            }
        }
        const QByteArray line = RedirProtocol::Encode(*request);
        const std::optional<RedirProtocol::Request> again = RedirProtocol::DecodeRequest(line.chopped(1));
        if (!OneLine(line) || !again || again->op != request->op || again->local != request->local ||
            again->remote != request->remote || again->user != request->user || again->password != request->password ||
            again->path != request->path || again->kind != request->kind || again->force != request->force ||
            again->on != request->on || again->job != request->job ||
            request->job.size() > RedirProtocol::kMaxPrintJob) {
            abort();
        }
    }

    if (const std::optional<RedirProtocol::Answer> answer = RedirProtocol::DecodeAnswer(bytes)) {
        if (answer->connections.size() > RedirProtocol::kMaxEntries ||
            answer->resources.size() > RedirProtocol::kMaxEntries) {
            abort();
        }
        const QByteArray line = RedirProtocol::Encode(*answer);
        const std::optional<RedirProtocol::Answer> again = RedirProtocol::DecodeAnswer(line.chopped(1));
        if (!OneLine(line) || !again || again->error != answer->error ||
            again->connections.size() != answer->connections.size() ||
            again->resources.size() != answer->resources.size()) {
            abort();
        }
        for (size_t i = 0; i < answer->connections.size(); ++i) {
            const ShareService::Connection& a = answer->connections[i];
            const ShareService::Connection& b = again->connections[i];
            if (!Bounded(a.local) || !Bounded(a.remote) || !Bounded(a.user) || a.local != b.local ||
                a.remote != b.remote || a.user != b.user || a.kind != b.kind) {
                abort();
            }
        }
        for (size_t i = 0; i < answer->resources.size(); ++i) {
            const ShareService::Resource& a = answer->resources[i];
            const ShareService::Resource& b = again->resources[i];
            if (!Bounded(a.name) || !Bounded(a.comment) || a.type != b.type || a.name != b.name ||
                a.comment != b.comment) {
                abort();
            }
        }
    }
    const ShareService::ClientSettings settings = RedirProtocol::ParseClientSettings(bytes);
    if (RedirProtocol::CheckClientSettings(settings)) {
        abort();
    }
    const ShareService::ClientSettings again =
        RedirProtocol::ParseClientSettings(RedirProtocol::FormatClientSettings(settings));
    if (again.clientName != settings.clientName || again.domain != settings.domain ||
        again.controller != settings.controller || again.clearText != settings.clearText) {
        abort();
    }
    return 0;
}
