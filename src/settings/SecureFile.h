#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <optional>

#include "BlowfishEcb.h"

// The settings file's container. Written plain, or encrypted with Blowfish ECB under a
// 56-byte file key and then followed by that key encrypted under the key-encryption
// key and the 16-byte marker "TarnSoftFile1" (NUL-padded). Readers decide by the marker.
class SecureFile {
  public:
    static constexpr qsizetype kPieceSize = 20480;
    static constexpr int kKeySize = 56;
    static constexpr int kMarkerSize = 16;
    static constexpr char kMarker[] = "TarnSoftFile1";
    // Settings files are a few kilobytes; anything this large is not one of ours and
    // would only exhaust memory.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    // A plain writer.
    explicit SecureFile(QIODevice& out);
    // An encrypted writer; `fileKey` and `keyEncryptionKey` are kKeySize bytes.
    SecureFile(QIODevice& out, const QByteArray& fileKey, const QByteArray& keyEncryptionKey);

    // Collects bytes and writes them a piece at a time (encrypted when so opened).
    bool Write(const QByteArray& bytes);
    // Writes what is pending, zero-padded to a multiple of 8, then the key trailer and
    // the marker of an encrypted file. False when any write failed.
    bool Close();

    // True when the last 16 bytes, read as a NUL-terminated string, are the marker.
    static bool IsEncrypted(const QByteArray& file);
    // The 56 bytes of an encrypted file's key trailer (still encrypted); empty if none.
    static QByteArray EncryptedFileKey(const QByteArray& file);
    // The plain stream of a whole file: an encrypted file decrypted with the file key
    // from its trailer, any other file as it is. Empty when an encrypted file's data is
    // not whole blocks.
    static std::optional<QByteArray> Decode(const QByteArray& file, const QByteArray& keyEncryptionKey);
    // The bytes of a regular file of at most kMaxFileSize bytes.
    static std::optional<QByteArray> ReadFileBytes(const QString& path);

  private:
    bool Flush();

    QIODevice& out_;
    std::optional<BlowfishEcb> cipher_;
    QByteArray trailer_;
    QByteArray pending_;
    bool ok_ = true;
};
