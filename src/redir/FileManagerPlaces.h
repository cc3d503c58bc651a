#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The NETWORK folder in the file managers' sidebars while the "Network share folder" switch
// is on: a line of the GTK bookmarks ($XDG_CONFIG_HOME/gtk-3.0/bookmarks) and a bookmark of
// the KDE places ($XDG_DATA_HOME/user-places.xbel) that carries our ID. Only those entries
// are ever removed; every other line and entry stays byte for byte, and each file is
// replaced atomically, so a file manager never reads half of one.
class FileManagerPlaces {
  public:
    static constexpr char kLabel[] = "NETWORK";
    static constexpr char kPlaceId[] = "corvinet-network";

    // Adds `folder` to both sidebars, at most once each. False with `why` when a file could
    // not be read, understood or written (the other file is still brought up to date).
    static bool Add(const QString& folder, QString& why);
    // Removes our entries for `folder` from both; a missing file stays missing.
    static bool Remove(const QString& folder, QString& why);

    // The files, from XDG_CONFIG_HOME and XDG_DATA_HOME or their defaults under HOME;
    // empty when the environment names neither.
    static QString GtkBookmarksPath();
    static QString KdePlacesPath();

    // The files' new contents. The GTK bookmarks take any bytes (one "URI [label]" line
    // each); ours is the line of the folder's URI.
    static QByteArray WithGtkBookmark(const QByteArray& bookmarks, const QString& folder);
    static QByteArray WithoutGtkBookmark(const QByteArray& bookmarks, const QString& folder);
    // The places are XBEL; ours is the bookmark whose <ID> is kPlaceId. Nullopt when the
    // bytes are not an XBEL document in UTF-8: such a file is left as it is.
    static std::optional<QByteArray> WithKdePlace(const QByteArray& xbel, const QString& folder);
    static std::optional<QByteArray> WithoutKdePlace(const QByteArray& xbel);
};
