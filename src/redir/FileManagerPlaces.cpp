#include "FileManagerPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// XDG_CONFIG_HOME or XDG_DATA_HOME when absolute (the base-directory rules ignore a
// relative one), otherwise its default under HOME.
QString BaseFolder(const char* variable, const QString& underHome) {
    QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value)) {
        return value;
    }
    QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QString() : home + underHome;
}

QByteArray FolderUri(const QString& folder) {
    return QUrl::fromLocalFile(folder).toEncoded();
}

// A GTK bookmark line is "URI" or "URI label".
QByteArray UriOf(const QByteArray& line) {
    qsizetype space = line.indexOf(' ');
    return space < 0 ? line : line.left(space);
}

// Where each of our bookmarks lies in an XBEL text, and where the document's end tag starts.
struct XbelLayout {
    qsizetype rootEnd = -1;  // none for <xbel/>
    int entries = 0;         // bookmarks, folders and separators directly in the root
    std::vector<std::pair<qsizetype, qsizetype>> ours;
};

std::optional<XbelLayout> Layout(const QString& text) {
    QXmlStreamReader reader(text);
    XbelLayout layout;
    bool root = false;
    int depth = 0;
    std::vector<std::pair<qsizetype, bool>> bookmarks;  // those open now: where each starts, whether ours
    while (!reader.atEnd()) {
        QXmlStreamReader::TokenType token = reader.readNext();
        // After a tag the reader stands right behind its '>' (after text it has looked one
        // character further), and no '<' can stand inside a tag.
        qsizetype tagEnd = reader.characterOffset();
        qsizetype tagStart = tagEnd > 0 ? text.lastIndexOf(u'<', tagEnd - 1) : -1;
        bool isTag = tagStart >= 0 && text[tagEnd - 1] == u'>';
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                if (reader.name() != u"xbel") {
                    return std::nullopt;
                }
                root = true;
            }
            if (depth == 2 &&
                (reader.name() == u"bookmark" || reader.name() == u"folder" || reader.name() == u"separator")) {
                ++layout.entries;
            }
            if (reader.name() == u"bookmark") {
                if (!isTag) {
                    return std::nullopt;
                }
                bookmarks.emplace_back(tagStart, false);
            } else if (reader.name() == u"ID" && !bookmarks.empty()) {
                bool ours = reader.readElementText(QXmlStreamReader::SkipChildElements) ==
                            QLatin1String(FileManagerPlaces::kPlaceId);
                bookmarks.back().second = bookmarks.back().second || ours;
                --depth;  // the text's reading took the end tag too
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!isTag) {
                return std::nullopt;
            }
            if (reader.name() == u"bookmark" && !bookmarks.empty()) {
                if (bookmarks.back().second) {
                    layout.ours.emplace_back(bookmarks.back().first, tagEnd);
                }
                bookmarks.pop_back();
            }
            if (depth == 1 && text.mid(tagStart, 2) == u"</") {
                layout.rootEnd = tagStart;  // none when the root closes itself (<xbel/>)
            }
            --depth;
        }
    }
    if (reader.hasError() || !root) {
        return std::nullopt;
    }
    return layout;
}

// Text that re-encodes to exactly the same bytes, so that what we leave alone stays byte
// for byte; nullopt for anything that is not UTF-8.
std::optional<QString> Utf8Text(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) {
        return std::nullopt;
    }
    return text;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// [start, end) grown to the whole lines when the element stands on lines of its own.
std::pair<qsizetype, qsizetype> WholeLines(const QString& text, qsizetype start, qsizetype end) {
    qsizetype lineStart = start;
    while (lineStart > 0 && IsBlank(text[lineStart - 1])) {
        --lineStart;
    }
    qsizetype lineEnd = end;
    while (lineEnd < text.size() && (IsBlank(text[lineEnd]) || text[lineEnd] == u'\r')) {
        ++lineEnd;
    }
    if ((lineStart == 0 || text[lineStart - 1] == u'\n') && lineEnd < text.size() && text[lineEnd] == u'\n') {
        return {lineStart, lineEnd + 1};
    }
    return {start, end};
}

QString PlaceBookmark(const QString& folder) {
    // The ID sits in KDE's own metadata, where the places panel keeps each place's ID, so it
    // never adds one of its own beside ours. The icon's prefix is declared on the spot: an
    // XBEL file need not declare it at its root.
    return QStringLiteral(
               " <bookmark href=\"%1\">\n"
               "  <title>%2</title>\n"
               "  <info>\n"
               "   <metadata owner=\"http://freedesktop.org\">\n"
               "    <bookmark:icon xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""
               " name=\"folder-remote\"/>\n"
               "   </metadata>\n"
               "   <metadata owner=\"http://www.kde.org\">\n"
               "    <ID>%3</ID>\n"
               "   </metadata>\n"
               "  </info>\n"
               " </bookmark>\n")
        .arg(QString::fromLatin1(FolderUri(folder)).toHtmlEscaped(), QLatin1String(FileManagerPlaces::kLabel),
             QLatin1String(FileManagerPlaces::kPlaceId));
}

using Change = std::function<std::optional<QByteArray>(const QByteArray&)>;

// Reads `path`, changes it and writes it back atomically when the change changed it. A
// missing file counts as empty only when `create`; otherwise it stays missing.
bool ChangeFile(const QString& path, bool create, const Change& change, QString& why) {
    if (path.isEmpty()) {
        why = QStringLiteral("Neither HOME nor the XDG folders are set.");
        return false;
    }
    QFile file(path);
    bool exists = file.exists();
    if (!exists && !create) {
        return true;
    }
    QByteArray bytes;
    if (exists) {
        if (!file.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
            return false;
        }
        bytes = file.readAll();
        file.close();
    }
    std::optional<QByteArray> changed = change(bytes);
    if (!changed) {
        why = QStringLiteral("%1 is not a file that can be changed safely; it was left as it is.").arg(path);
        return false;
    }
    if (exists && *changed == bytes) {
        return true;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        why = QStringLiteral("The folder of %1 cannot be created.").arg(path);
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(*changed) != changed->size() || !out.commit()) {
        why = QStringLiteral("%1 cannot be written: %2").arg(path, out.errorString());
        return false;
    }
    return true;
}

}  // namespace

QString FileManagerPlaces::GtkBookmarksPath() {
    QString config = BaseFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    return config.isEmpty() ? QString() : config + QStringLiteral("/gtk-3.0/bookmarks");
}

QString FileManagerPlaces::KdePlacesPath() {
    QString data = BaseFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    return data.isEmpty() ? QString() : data + QStringLiteral("/user-places.xbel");
}

QByteArray FileManagerPlaces::WithGtkBookmark(const QByteArray& bookmarks, const QString& folder) {
    QByteArray uri = FolderUri(folder);
    for (const QByteArray& line : bookmarks.split('\n')) {
        if (UriOf(line) == uri) {
            return bookmarks;
        }
    }
    QByteArray result = bookmarks;
    if (!result.isEmpty() && !result.endsWith('\n')) {
        result += '\n';
    }
    return result + uri + ' ' + kLabel + '\n';
}

QByteArray FileManagerPlaces::WithoutGtkBookmark(const QByteArray& bookmarks, const QString& folder) {
    QByteArray uri = FolderUri(folder);
    QByteArray result;
    qsizetype start = 0;
    while (start < bookmarks.size()) {
        qsizetype newline = bookmarks.indexOf('\n', start);
        qsizetype lineEnd = newline < 0 ? bookmarks.size() : newline;
        qsizetype next = newline < 0 ? bookmarks.size() : newline + 1;
        if (UriOf(bookmarks.mid(start, lineEnd - start)) != uri) {
            result += bookmarks.mid(start, next - start);
        }
        start = next;
    }
    return result;
}

std::optional<QByteArray> FileManagerPlaces::WithKdePlace(const QByteArray& xbel, const QString& folder) {
    // KDE fills in its default places (Home, Trash, ...) only while the file has no entry;
    // one that held only ours would cost the user those, so ours waits for KDE's own.
    if (xbel.trimmed().isEmpty()) {
        return xbel;
    }
    std::optional<QString> text = Utf8Text(xbel);
    std::optional<XbelLayout> layout = text ? Layout(*text) : std::nullopt;
    if (!layout) {
        return std::nullopt;
    }
    if (!layout->ours.empty() || layout->entries == 0 || layout->rootEnd < 0) {
        return xbel;
    }
    // Lines of its own before an end tag that starts a line; otherwise right before the end
    // tag, so that taking ours out again gives back the very same bytes.
    qsizetype at = layout->rootEnd;
    while (at > 0 && IsBlank((*text)[at - 1])) {
        --at;
    }
    QString bookmark = PlaceBookmark(folder);
    if (at > 0 && (*text)[at - 1] != u'\n') {
        at = layout->rootEnd;
        bookmark = bookmark.trimmed();
    }
    return text->insert(at, bookmark).toUtf8();
}

std::optional<QByteArray> FileManagerPlaces::WithoutKdePlace(const QByteArray& xbel) {
    if (xbel.trimmed().isEmpty()) {
        return xbel;
    }
    std::optional<QString> text = Utf8Text(xbel);
    std::optional<XbelLayout> layout = text ? Layout(*text) : std::nullopt;
    if (!layout) {
        return std::nullopt;
    }
    if (layout->ours.empty()) {
        return xbel;
    }
    // A bookmark inside another of ours goes with it. From the last to the first, so that
    // the offsets still ahead stay true.
    std::vector<std::pair<qsizetype, qsizetype>> ranges = layout->ours;
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<qsizetype, qsizetype>> outer;
    for (const auto& range : ranges) {
        if (outer.empty() || range.first >= outer.back().second) {
            outer.push_back(range);
        }
    }
    for (auto range = outer.rbegin(); range != outer.rend(); ++range) {
        auto [start, end] = WholeLines(*text, range->first, range->second);
        text->remove(start, end - start);
    }
    return text->toUtf8();
}

bool FileManagerPlaces::Add(const QString& folder, QString& why) {
    QString gtkWhy;
    bool gtk = ChangeFile(
        GtkBookmarksPath(), true,
        [&](const QByteArray& bytes) -> std::optional<QByteArray> { return WithGtkBookmark(bytes, folder); }, gtkWhy);
    // Missing, the places file is KDE's to create with its defaults (WithKdePlace).
    bool kde = ChangeFile(
        KdePlacesPath(), false, [&](const QByteArray& bytes) { return WithKdePlace(bytes, folder); }, why);
    if (!gtk) {
        why = gtkWhy;
    }
    return gtk && kde;
}

bool FileManagerPlaces::Remove(const QString& folder, QString& why) {
    QString gtkWhy;
    bool gtk = ChangeFile(
        GtkBookmarksPath(), false,
        [&](const QByteArray& bytes) -> std::optional<QByteArray> { return WithoutGtkBookmark(bytes, folder); },
        gtkWhy);
    bool kde = ChangeFile(KdePlacesPath(), false, WithoutKdePlace, why);
    if (!gtk) {
        why = gtkWhy;
    }
    return gtk && kde;
}
