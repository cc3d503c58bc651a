// Feeds arbitrary bytes to the registry file reader, as a damaged or hand-edited
// "Registry.json" would, and reads every value it yields.
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

#include "FileRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::optional<QJsonObject> doc = FileRegistry::Parse(bytes);
    if (doc) {
        for (const QJsonValue& root : *doc) {
            for (const QJsonValue& key : root.toObject()) {
                for (const QJsonValue& value : key.toObject()) {
                    (void)value.toDouble();
                    (void)value.toString();
                }
            }
        }
    }
    return 0;
}
