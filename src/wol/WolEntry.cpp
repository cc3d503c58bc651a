#include "WolEntry.h"

#include <QList>

namespace {

// The low 16 bits of a decimal number read as atoi reads it: blanks, a sign, digits up
// to the first other character; no digits read as 0. Working modulo 2^16 keeps the
// low bits exact however long the number is.
uint16_t Low16(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = (value * 10 + uint32_t(text[i].unicode() - '0')) & 0xFFFF;
    }
    return uint16_t(negative ? (0x10000 - value) & 0xFFFF : value);
}

}  // namespace

QString WolEntry::ToLine() const {
    return name + u'|' + mac + u'|' + host + u'|' + mask + u'|' + QString::number(port) + u'|' +
           QString::number(option) + QStringLiteral("|\n");
}

std::optional<WolEntry> WolEntry::FromLine(QStringView line) {
    const QList<QStringView> parts = line.left(kMaxLine).split(u'|');
    // Six fields each ended by "|" leave a seventh part: the line's rest.
    if (parts.size() < 7) {
        return std::nullopt;
    }
    WolEntry e;
    e.name = FieldText(parts[0].toString(), kNameWidth);
    e.mac = FieldText(parts[1].toString(), kFieldWidth);
    e.host = FieldText(parts[2].toString(), kFieldWidth);
    e.mask = FieldText(parts[3].toString(), kFieldWidth);
    e.port = Low16(parts[4]);
    e.option = Low16(parts[5]);
    return e;
}

QString WolEntry::FieldText(const QString& text, qsizetype width) {
    QString clean = text;
    clean.remove(u'|').remove(u'\r').remove(u'\n');
    return clean.left(width);
}
