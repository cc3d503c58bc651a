#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The installer's folder: the executable, the packages, "readme.txt", "License.txt" and
// "TarnCorvinetHelp.pdf" side by side. Paths here end with "/".
QString InstallerFolderOf(const QString& programPath);
QString InstallerFolder();

// The largest part of a readme or licence that is shown.
inline constexpr qsizetype kInstallerTextLimit = 1024 * 1024;

// A readme or licence as shown: UTF-8 when the bytes are UTF-8 (a sequence cut by the
// size limit is dropped), else Latin-1; line ends as "\n".
QString DecodeInstallerText(const QByteArray& bytes);
// The first kInstallerTextLimit bytes of `name` in `folder`, decoded; empty when missing.
QString ReadInstallerText(const QString& folder, const QString& name);

// The file names in `folder` (for ChoosePackage).
QStringList InstallerFiles(const QString& folder);
