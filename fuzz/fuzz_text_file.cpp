// Feeds arbitrary bytes to the reader of opened text files, as any file the user picks
// would: the text must be exactly one of its three readings, and the one the first unit
// and the bytes' validity call for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = TextFromFileBytes(bytes);
    if (bytes.size() >= 2 && bytes[1] == 0) {
        // UTF-16LE: every whole unit, as it was.
        if (TextFileBytes(text) != bytes.left(bytes.size() & ~qsizetype(1))) {
            abort();
        }
        return 0;
    }
    QByteArray withoutMark = bytes;
    if (withoutMark.startsWith("\xEF\xBB\xBF")) {
        withoutMark.remove(0, 3);
    }
    // UTF-8 that encodes back to the same bytes, or one character per byte.
    if (text.toUtf8() != withoutMark && text != QString::fromLatin1(bytes)) {
        abort();
    }
    return 0;
}
