// Feeds arbitrary bytes to the settings-file reader, as a damaged or hostile
// "Corvinet.ini" would: once as the file itself, once wrapped as an encrypted file
// under the default keys. A stream that parses is written back and must parse again.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "DeriveKey.h"
#include "SecureFile.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SettingsStream.h"

namespace {

void CheckRoundTrip(const SettingsStream::Content& content) {
    QByteArray again = SettingsStream::Header(SettingsStore::kAppName, content.flags);
    for (const SettingsStream::Section& s : content.sections) {
        SettingsStream::AppendSection(again, s.name, s.records);
    }
    SettingsStream::AppendEnd(again);
    SettingsStream::Content reread;
    if (!SettingsStream::Parse(again, reread)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const SettingsKeys keys;
    static const QByteArray fileKey = DeriveKey(keys.fileKeyName, keys.fileKeyPassword, SecureFile::kKeySize);
    static const QByteArray keyEncryptionKey = DeriveKey(keys.keyName, keys.keyPassword, SecureFile::kKeySize);

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    SettingsStream::Content content;
    SettingsStream::Failure failure;
    if (SettingsStore::ParseFile(bytes, keys, content, &failure)) {
        CheckRoundTrip(content);
    }
    SettingsStore::ParseFile(bytes, keys, content, &failure, true);

    // The same bytes as the plain stream of an encrypted file.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SecureFile writer(buffer, fileKey, keyEncryptionKey);
    writer.Write(bytes);
    writer.Close();
    if (SettingsStore::ParseFile(buffer.data(), keys, content, &failure)) {
        CheckRoundTrip(content);
    }
    return 0;
}
