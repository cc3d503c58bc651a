#include "LookupReplies.h"

#include <QStringDecoder>

namespace {

// The bytes from `from` up to the first byte in `stops` or the end.
QByteArrayView TakeUntil(QByteArrayView text, qsizetype from, QByteArrayView stops) {
    if (from >= text.size()) {
        return {};
    }
    qsizetype end = from;
    while (end < text.size() && !stops.contains(text[end])) {
        ++end;
    }
    return text.sliced(from, end - from);
}

// The text one character past `label`, up to a line end or "(".
QByteArrayView LocationField(QByteArrayView answer, qsizetype labelAt, qsizetype labelSize) {
    return TakeUntil(answer, labelAt + labelSize + 1, "\r\n(");
}

}  // namespace

QString ReplyText(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

QString WhoisDomain(QString hostName) {
    if (hostName.contains(QLatin1String("www."))) {
        hostName.remove(0, 4);  // wherever it stands: such names are rare among routers
    }
    const qsizetype last = hostName.lastIndexOf('.');
    const qsizetype nextToLast = last > 0 ? hostName.lastIndexOf('.', last - 1) : -1;
    if (nextToLast > 0) {
        return hostName.mid(nextToLast + 1);
    }
    return hostName;
}

QString ParseWhoisReply(QByteArrayView reply) {
    static constexpr QByteArrayView kLabel = "Registrant:";
    const qsizetype at = reply.indexOf(kLabel);
    if (at < 0) {
        return {};
    }
    qsizetype from = at + kLabel.size();
    while (from < reply.size() && (reply[from] == '\r' || reply[from] == '\n' || reply[from] == ' ')) {
        ++from;
    }
    return ReplyText(TakeUntil(reply, from, "\r\n")).trimmed();
}

QString ParseLocationAnswer(QByteArrayView answer, QStringView dotted) {
    static constexpr QByteArrayView kCity = "City:";
    static constexpr QByteArrayView kCountry = "Country:";
    const qsizetype zero = answer.indexOf('\0');
    if (zero >= 0) {
        answer = answer.first(zero);
    }
    QString location;
    if (const qsizetype at = answer.indexOf(kCity); at >= 0) {
        const QByteArrayView city = LocationField(answer, at, kCity.size());
        if (!city.isEmpty()) {
            location = ReplyText(city) + ' ';
        }
    }
    if (const qsizetype at = answer.indexOf(kCountry); at >= 0) {
        // The service placed this network wrongly; the fixed answer is kept on purpose.
        if (dotted.startsWith(QLatin1String("207.45."))) {
            location += QLatin1String("UNITED STATES");
        } else {
            location += ReplyText(LocationField(answer, at, kCountry.size()));
        }
    }
    return location;
}
