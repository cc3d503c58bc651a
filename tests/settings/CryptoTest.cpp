/*
 * Checks BlowfishEcb against published vectors, and checks DeriveKey against a second version of
 * the derivation written here using Nettle's MD5. The vectors' 32-bit halves are byte-swapped
 * because blocks are stored little-endian. The reference builds a 512-byte buffer: password units,
 * then name units, over a repeated fill word. It then adds a counter to every 32-bit word, hashes
 * the buffer once per counter value, and joins the digests. The key tests then require a prefix
 * relation, case sensitivity, cutting of long text and a failure on an empty name.
 */
#include <gtest/gtest.h>
#include <nettle/md5.h>

#include "BlowfishEcb.h"
#include "DeriveKey.h"

namespace {

// Published Blowfish vectors (key, plaintext, ciphertext as big-endian halves), here
// with every 32-bit half written little-endian, as the settings file stores blocks.
struct BlowfishCase {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Reverses each group of 4 bytes: the hex 0123456789abcdef becomes 67452301efcdab89. Any trailing
// bytes short of a full group are left as they are.
QByteArray SwapHalves(QByteArray b) {
    for (qsizetype i = 0; i + 4 <= b.size(); i += 4) {
        std::reverse(b.begin() + i, b.begin() + i + 4);
    }
    return b;
}

TEST(BlowfishEcb, MatchesPublishedVectorsWithLittleEndianHalves) {
    const BlowfishCase cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    };
    for (const BlowfishCase& c : cases) {
        SCOPED_TRACE(c.key);
        // The key is the raw bytes from the hex string.
        BlowfishEcb cipher(QByteArray::fromHex(c.key));
        const QByteArray plain = SwapHalves(QByteArray::fromHex(c.plain));
        const QByteArray encrypted = cipher.Encrypted(plain);
        EXPECT_EQ(encrypted.toHex(), SwapHalves(QByteArray::fromHex(c.cipher)).toHex());
        EXPECT_EQ(cipher.Decrypted(encrypted), plain);
    }
}

TEST(BlowfishEcb, EncryptsEachBlockOnItsOwn) {
    // With a 56-byte key, two equal blocks must give two equal cipher blocks, so no chaining
    // between blocks is involved.
    BlowfishEcb cipher(QByteArray(56, '\x5a'));
    const QByteArray block = "ABCDEFGH";
    EXPECT_EQ(cipher.Encrypted(block + block), cipher.Encrypted(block) + cipher.Encrypted(block));
}

// The 512-byte buffer built independently: fill word, then password, then name units.
QByteArray Md5Buffer(const QString& name, const QString& password, uint32_t add) {
    QByteArray buffer;
    for (int w = 0; w < 128; ++w) {
        buffer.append("\xe1\x96\x3c\x5a", 4);
    }
    int at = 0;
    // The password goes in first, then the name directly after it. Each is cut to 128 UTF-16
    // units, so together they take at most 512 bytes and stay within the buffer.
    for (const QString& text : {password.left(128), name.left(128)}) {
        for (QChar c : text) {
            // Each unit is written low byte first; a character outside the basic plane is written
            // as its two surrogate units.
            buffer[at++] = char(c.unicode() & 0xFF);
            buffer[at++] = char(c.unicode() >> 8);
        }
    }
    for (int w = 0; w < 128; ++w) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // Each word is read little-endian and has add added to it, wrapping modulo 2^32, then
            // is written back little-endian.
            v |= uint32_t(uint8_t(buffer[4 * w + i])) << (8 * i);
        }
        v += add;
        for (int i = 0; i < 4; ++i) {
            buffer[4 * w + i] = char(v >> (8 * i));
        }
    }
    return buffer;
}

QByteArray Md5(const QByteArray& data) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, size_t(data.size()), reinterpret_cast<const uint8_t*>(data.constData()));
    QByteArray digest(MD5_DIGEST_SIZE, '\0');
    md5_digest(&ctx, MD5_DIGEST_SIZE, reinterpret_cast<uint8_t*>(digest.data()));
    return digest;
}

TEST(DeriveKey, IsDigestsOfTheBufferWithEveryWordCountedUp) {
    struct Case {
        QString name;
        QString password;
    };
    const Case cases[] = {
        {"Pelka", "Pelka"},
        {"Vq Basalt in Um", "q7304"},
        {"n", ""},
        {QString(200, 'N'), QString(130, 'p')},  // both cut to 128 units
        {QString::fromUtf8("Zürich \xe2\x82\xac"), "pw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.left(20).toStdString());
        QByteArray expected;
        // Four 16-byte digests, for counter values 0 to 3, give 64 bytes, which are cut to the 56
        // requested.
        for (uint32_t i = 0; i < 4; ++i) {
            expected += Md5(Md5Buffer(c.name, c.password, i));
        }
        EXPECT_EQ(DeriveKey(c.name, c.password, 56).toHex(), expected.left(56).toHex());
    }
}

TEST(DeriveKey, ShorterKeysArePrefixesAndLongTextIsCut) {
    const QByteArray key = DeriveKey("Pelka", "Pelka", 56);
    ASSERT_EQ(key.size(), 56);
    EXPECT_EQ(DeriveKey("Pelka", "Pelka", 20), key.left(20));
    // A 16-byte key is exactly the first digest, the one with a counter of 0.
    EXPECT_EQ(DeriveKey("Pelka", "Pelka", 16), Md5(Md5Buffer("Pelka", "Pelka", 0)));
    // The password is compared with case, so changing one letter's case changes the key.
    EXPECT_NE(DeriveKey("Pelka", "pelka", 56), key);
    // Password units beyond the 128th are ignored.
    EXPECT_EQ(DeriveKey("n", QString(128, 'p') + "extra", 56), DeriveKey("n", QString(128, 'p'), 56));
}

TEST(DeriveKey, FailsWithoutAName) {
    // An empty name yields an empty key, while an empty password still yields a full-length key.
    EXPECT_TRUE(DeriveKey("", "password", 56).isEmpty());
    EXPECT_TRUE(DeriveKey(QString(), QString(), 56).isEmpty());
    EXPECT_EQ(DeriveKey("name", QString(), 56).size(), 56);
}

}  // namespace
