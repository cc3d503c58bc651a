#pragma once

#include <nettle/blowfish.h>
#include <QByteArray>

// Blowfish in ECB mode as the settings file uses it: each 8-byte block is two 32-bit
// halves stored little-endian. nettle reads the halves big-endian, so every half is
// byte-swapped on the way in and out.
class BlowfishEcb {
  public:
    // `key` is 8 to 56 bytes.
    explicit BlowfishEcb(const QByteArray& key);

    // `size` must be a multiple of 8; works in place.
    void Encrypt(char* data, qsizetype size) const;
    void Decrypt(char* data, qsizetype size) const;

    QByteArray Encrypted(QByteArray data) const;
    QByteArray Decrypted(QByteArray data) const;

  private:
    blowfish_ctx ctx_;
};
