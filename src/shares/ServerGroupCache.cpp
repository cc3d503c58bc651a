/*
 * Keeps a map from server key to workgroup in memory and moves it to and from a text file with
 * fields separated by "|". Set and Parse apply the same field checks, so every stored pair has
 * passed them. Load merges without overwriting, so entries already in memory win over the file.
 */
#include "ServerGroupCache.h"

#include <QList>

#include "ProgramFolder.h"
#include "ShareFile.h"

ServerGroupCache::ServerGroupCache(QString path) : path_(std::move(path)) {}

ServerGroupCache& ServerGroupCache::Instance() {
    static ServerGroupCache cache;
    return cache;
}

QString ServerGroupCache::Path() const {
    return path_.isEmpty() ? ProgramFile(kFileName) : path_;
}

QString ServerGroupCache::ServerKey(const QString& remoteName) {
    // mid(2) drops the first two characters. With no further backslash, indexOf gives -1 and
    // left(-1) keeps the whole rest, so "\\srv" also gives "\\SRV".
    const QString rest = remoteName.mid(2);
    return "\\\\" + rest.left(rest.indexOf(u'\\')).toUpper();
}

QString ServerGroupCache::Group(const QString& key) const {
    const auto it = groups_.find(key);
    return it != groups_.end() ? it->second : QString();
}

bool ServerGroupCache::Set(const QString& key, const QString& group) {
    if (key.isEmpty() || !ShareFile::IsFieldText(key) || !ShareFile::IsFieldText(group)) {
        return false;
    }
    groups_[key] = group;
    return true;
}

bool ServerGroupCache::Load() {
    const std::optional<QByteArray> bytes = ShareFile::Read(Path());
    if (!bytes) {
        return false;
    }
    for (const auto& [key, group] : Parse(*bytes)) {
        // try_emplace keeps a key that is already present, so when a key repeats in the file only
        // its first line counts.
        groups_.try_emplace(key, group);
    }
    return true;
}

std::vector<std::pair<QString, QString>> ServerGroupCache::Parse(const QByteArray& bytes) {
    std::vector<std::pair<QString, QString>> pairs;
    for (const std::optional<QString>& line : ShareFile::Lines(bytes)) {
        if (!line) {
            continue;
        }
        const QList<QStringView> fields = QStringView(*line).split(u'|');
        // Two fields each ended by "|" leave a third part: the line's rest.
        if (fields.size() < 3) {
            continue;
        }
        const QString key = fields[0].toString();
        const QString group = fields[1].toString();
        // What Set would refuse, a carriage return inside a field or an empty key.
        if (key.isEmpty() || !ShareFile::IsFieldText(key) || !ShareFile::IsFieldText(group)) {
            continue;
        }
        pairs.emplace_back(key, group);
    }
    return pairs;
}

Error ServerGroupCache::Save() const {
    QString text;
    for (const auto& [key, group] : groups_) {
        // Each line is key|group| with a trailing bar, and std::map order writes the lines sorted
        // by key.
        text += key + u'|' + group + QStringLiteral("|\n");
    }
    return ShareFile::Save(Path(), text.toUtf8());
}
