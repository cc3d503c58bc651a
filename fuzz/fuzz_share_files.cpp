// Feeds arbitrary bytes to the readers of the share list ("map.txt") and of the servers'
// workgroups ("Server.txt"), as a damaged or hand-edited file would: every line is either
// an entry or counted as unreadable, every entry fits its widths, holds no field
// separator or line break, has a known status and kind, and comes back unchanged from the
// file it is saved as; every server pair is field text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ServerGroupCache.h"
#include "ShareList.h"

namespace {

bool IsFieldText(const QString& text) {
    return !text.contains(u'|') && !text.contains(u'\n') && !text.contains(u'\r');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const ShareList::Parsed parsed = ShareList::Parse(bytes);
    if (parsed.unreadableLines < 0 ||
        qsizetype(parsed.entries.size()) + parsed.unreadableLines > bytes.count('\n') + 1) {
        abort();
    }
    QByteArray saved;
    for (const ShareEntry& e : parsed.entries) {
        if (e.LocalName().size() > ShareEntry::kLocalWidth || e.RemoteName().size() > ShareEntry::kRemoteWidth ||
            !IsFieldText(e.LocalName()) || !IsFieldText(e.RemoteName()) || e.GetStatus() >= ShareEntry::kStatusCount ||
            uint16_t(e.GetKind()) > 1) {
            abort();
        }
        saved += e.ToLine().toUtf8();
    }
    const ShareList::Parsed again = ShareList::Parse(saved);
    if (again.unreadableLines != 0 || again.entries.size() != parsed.entries.size()) {
        abort();
    }
    for (size_t i = 0; i < again.entries.size(); ++i) {
        if (again.entries[i].ToLine() != parsed.entries[i].ToLine()) {
            abort();
        }
    }

    for (const auto& [key, group] : ServerGroupCache::Parse(bytes)) {
        if (key.isEmpty() || !IsFieldText(key) || !IsFieldText(group)) {
            abort();
        }
    }
    return 0;
}
