#include "SharePath.h"

bool IsServerPath(const QString& text) {
    if (!text.startsWith(QLatin1String("\\\\"))) {
        return false;
    }
    const qsizetype next = text.indexOf('\\', 2);
    return next < 0 || next == text.size() - 1;
}

QString ServerOfPath(const QString& text) {
    if (!text.startsWith(QLatin1String("\\\\"))) {
        return {};
    }
    qsizetype end = text.indexOf('\\', 2);
    if (end < 0) {
        end = text.size();
    }
    return "\\\\" + text.mid(2, std::min<qsizetype>(end - 2, 256));
}

QString LastComponent(const QString& text) {
    if (text.size() < 4) {
        return {};
    }
    QString path = text;
    if (path.endsWith('\\')) {
        path.chop(1);
    }
    const qsizetype last = path.lastIndexOf('\\');
    if (last < 2) {
        return {};
    }
    return path.mid(last + 1);
}
