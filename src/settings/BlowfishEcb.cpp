#include "BlowfishEcb.h"

#include <algorithm>

namespace {

void SwapHalves(char* data, qsizetype size) {
    for (qsizetype i = 0; i + 4 <= size; i += 4) {
        std::reverse(data + i, data + i + 4);
    }
}

}  // namespace

BlowfishEcb::BlowfishEcb(const QByteArray& key) {
    // The return value only flags a weak key; the context is usable either way, and
    // the file format leaves no choice of key.
    (void)blowfish_set_key(&ctx_, size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData()));
}

void BlowfishEcb::Encrypt(char* data, qsizetype size) const {
    auto* p = reinterpret_cast<uint8_t*>(data);
    SwapHalves(data, size);
    blowfish_encrypt(&ctx_, size_t(size), p, p);
    SwapHalves(data, size);
}

void BlowfishEcb::Decrypt(char* data, qsizetype size) const {
    auto* p = reinterpret_cast<uint8_t*>(data);
    SwapHalves(data, size);
    blowfish_decrypt(&ctx_, size_t(size), p, p);
    SwapHalves(data, size);
}

QByteArray BlowfishEcb::Encrypted(QByteArray data) const {
    Encrypt(data.data(), data.size());
    return data;
}

QByteArray BlowfishEcb::Decrypted(QByteArray data) const {
    Decrypt(data.data(), data.size());
    return data;
}
