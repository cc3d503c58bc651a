/*
 * Tests, derives and offers the redirector's device name; the three functions share no state and
 * can be called in any order.
 */
#include "DeviceName.h"

namespace {

bool IsAsciiLetterOrDigit(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

}  // namespace

bool IsValidDeviceName(const QString& name) {
    if (name.isEmpty() || !IsAsciiLetterOrDigit(name[0])) {
        return false;
    }
    for (qsizetype i = 1; i < name.size(); ++i) {
        const QChar c = name[i];
        if (!IsAsciiLetterOrDigit(c) && c != u'-' && c != u'_') {
            return false;
        }
    }
    return true;
}

QString DefaultDeviceName(const QString& hostName) {
    // section(u'.', 0, 0) keeps the text before the first dot, so "box.lan" gives "BOX".
    return hostName.section(u'.', 0, 0).toUpper().left(kDeviceNameLength);
}

QString OfferedDeviceName(const QString& name, uint32_t ticks) {
    if (name.compare(u"Pocket_PC", Qt::CaseInsensitive) != 0) {
        return name;
    }
    // For example, ticks 12345 gives 12345 % 9997 = 2348, which makes "PPC2348"; ticks 5 gives
    // "PPC0005".
    return QString("PPC%1").arg(ticks % 9997, 4, 10, QChar(u'0'));
}
