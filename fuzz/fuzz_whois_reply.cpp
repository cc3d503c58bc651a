// Feeds arbitrary bytes to the whois reply reader, as any server (or anything posing as
// one) may send them, and arbitrary host names to the domain rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArrayView>

#include "LookupReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString registrant = ParseWhoisReply(bytes);
    // One line at most, trimmed, never longer than the reply.
    if (registrant.contains('\n') || registrant.contains('\r') || registrant != registrant.trimmed() ||
        registrant.size() > qsizetype(size)) {
        abort();
    }
    const QString host = QString::fromLatin1(bytes);
    const QString domain = WhoisDomain(host);
    if (domain.size() > host.size() || domain.count('.') > std::max<qsizetype>(host.count('.'), 0)) {
        abort();
    }
    return 0;
}
