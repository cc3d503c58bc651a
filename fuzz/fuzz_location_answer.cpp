// Feeds arbitrary bytes to the location answer reader, as the location service (or
// anything between) may send them; the address it was asked for comes from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArrayView>

#include "LookupReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString dotted = size > 0 && data[0] % 2 == 0 ? QString("207.45.1.2") : QString("203.0.113.130");
    const QString location = ParseLocationAnswer(bytes, dotted);
    // No line ends and no "(" from the answer; each of the two fields at most the answer's
    // bytes (they may overlap: a "Country:" inside the city's line), plus the fixed
    // country and the city's space.
    if (location.contains('\n') || location.contains('\r') || location.contains('(') ||
        location.size() > 2 * qsizetype(size) + 14) {
        abort();
    }
    if (!location.isEmpty() && !bytes.contains("City:") && !bytes.contains("Country:")) {
        abort();
    }
    return 0;
}
