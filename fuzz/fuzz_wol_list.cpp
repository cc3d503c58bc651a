// Feeds arbitrary bytes to the Wake on LAN list reader, as a damaged or hand-edited
// "WOL.txt" would: every entry must fit its widths, hold no field separator or line
// break, appear once, and come back unchanged from the line it is saved as.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "WolList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<WolEntry> entries = WolList::Parse(bytes);
    for (size_t i = 0; i < entries.size(); ++i) {
        const WolEntry& e = entries[i];
        if (e.name.size() > WolEntry::kNameWidth || e.mac.size() > WolEntry::kFieldWidth ||
            e.host.size() > WolEntry::kFieldWidth || e.mask.size() > WolEntry::kFieldWidth) {
            abort();
        }
        for (const QString* field : {&e.name, &e.mac, &e.host, &e.mask}) {
            if (field->contains(u'|') || field->contains(u'\n') || field->contains(u'\r')) {
                abort();
            }
        }
        for (size_t j = 0; j < i; ++j) {
            if (entries[j].Is(e.mac, e.host)) {
                abort();
            }
        }
        const std::optional<WolEntry> again = WolEntry::FromLine(e.ToLine());
        if (!again || again->name != e.name || again->mac != e.mac || again->host != e.host || again->mask != e.mask ||
            again->port != e.port || again->option != e.option) {
            abort();
        }
    }
    return 0;
}
