/*
 * Writes the settings container through a piece buffer and reads it back. An encrypted writer pads
 * the data to whole Blowfish blocks and encrypts it under the file key. It then ends the file with
 * the encrypted key and the marker. The readers check the marker at the end of the file and
 * decrypt first the key, then the data.
 */
#include "SecureFile.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

SecureFile::SecureFile(QIODevice& out) : out_(out) {}

SecureFile::SecureFile(QIODevice& out, const QByteArray& fileKey, const QByteArray& keyEncryptionKey)
    : out_(out), cipher_(std::in_place, fileKey) {
    // The trailer is built once so that Close only has to write it; a 56-byte file key encrypts to
    // exactly 56 bytes.
    trailer_ = BlowfishEcb(keyEncryptionKey).Encrypted(fileKey);
    trailer_.append(kMarker, sizeof(kMarker));
    trailer_.append(kMarkerSize - qsizetype(sizeof(kMarker)), '\0');
}

bool SecureFile::Write(const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        // Only what fills the current piece is taken, so every piece flushed before Close is
        // exactly kPieceSize bytes. That is a multiple of 8, so those pieces need no padding.
        const qsizetype take = std::min(kPieceSize - pending_.size(), bytes.size() - done);
        pending_.append(bytes.constData() + done, take);
        done += take;
        if (pending_.size() == kPieceSize) {
            Flush();
        }
    }
    return ok_;
}

bool SecureFile::Flush() {
    if (cipher_) {
        // In practice only the last piece gets padded: 13 pending bytes get 3 zeros to make 16.
        pending_.append((8 - pending_.size() % 8) % 8, '\0');
        cipher_->Encrypt(pending_.data(), pending_.size());
    }
    if (!pending_.isEmpty() && out_.write(pending_) != pending_.size()) {
        ok_ = false;
    }
    pending_.clear();
    return ok_;
}

bool SecureFile::Close() {
    Flush();
    if (cipher_ && out_.write(trailer_) != trailer_.size()) {
        ok_ = false;
    }
    return ok_;
}

bool SecureFile::IsEncrypted(const QByteArray& file) {
    if (file.size() < kMarkerSize) {
        return false;
    }
    const char* tail = file.constData() + file.size() - kMarkerSize;
    return std::memcmp(tail, kMarker, sizeof(kMarker)) == 0;
}

QByteArray SecureFile::EncryptedFileKey(const QByteArray& file) {
    if (!IsEncrypted(file) || file.size() < kKeySize + kMarkerSize) {
        return {};
    }
    return file.mid(file.size() - kMarkerSize - kKeySize, kKeySize);
}

std::optional<QByteArray> SecureFile::Decode(const QByteArray& file, const QByteArray& keyEncryptionKey) {
    if (!IsEncrypted(file)) {
        return file;
    }
    // The 56-byte key and the 16-byte marker leave size minus 72 bytes of data, which must be
    // whole 8-byte blocks.
    const qsizetype dataSize = file.size() - kKeySize - kMarkerSize;
    if (dataSize < 0 || dataSize % 8 != 0) {
        return std::nullopt;
    }
    const QByteArray fileKey = BlowfishEcb(keyEncryptionKey).Decrypted(EncryptedFileKey(file));
    return BlowfishEcb(fileKey).Decrypted(file.left(dataSize));
}

std::optional<QByteArray> SecureFile::ReadFileBytes(const QString& path) {
    // A FIFO or device would block or never end.
    QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileSize) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (bytes.size() > kMaxFileSize || file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}
