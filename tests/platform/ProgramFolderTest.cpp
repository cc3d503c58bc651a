/*
 * Tests how the program folder is chosen. CORVINET_HOME comes first and is created if missing.
 * Otherwise the executable's folder is used only when it holds a portable marker or an existing
 * settings file, and the corvinet folder under XDG_DATA_HOME is used in every other case. Each
 * test sets the environment variables it needs and sets them back at the end.
 */
#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(ProgramFolderTest, HomeVariableWinsAndIsCreated) {
    QTemporaryDir dir;
    QString home = dir.filePath("nested/home");
    QByteArray saved = qgetenv("CORVINET_HOME");
    qputenv("CORVINET_HOME", home.toUtf8());

    // The result is the cleaned path, and the nested folder, which did not exist before, has been
    // made.
    EXPECT_EQ(ProgramFolder(), QDir::cleanPath(home));
    EXPECT_TRUE(QDir(home).exists());
    EXPECT_EQ(ProgramFile("Corvinet.ini"), QDir::cleanPath(home) + "/Corvinet.ini");

    qputenv("CORVINET_HOME", saved);
}

TEST(ProgramFolderTest, WithoutHomeTheExecutablesFolderOnlyForAPortableCopy) {
    QTemporaryDir dir;
    const QByteArray savedHome = qgetenv("CORVINET_HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qunsetenv("CORVINET_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    const QString data = dir.filePath("data/corvinet");

    struct Case {
        const char* what;
        const char* marker;  // a file in the executable's folder, or none
        bool portable;
    } cases[] = {
        // Writable, as /usr/local/bin is under sudo, and still not the program folder.
        {"a plain writable folder", nullptr, false},
        {"a portable marker", "portable", true},
        {"settings already there", "Corvinet.ini", true},
        {"another file", "corvinet", false},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder named after its marker, so a marker from an earlier case
        // cannot leak into a later one.
        const QString bin = dir.filePath(QString("bin-%1").arg(c.marker ? c.marker : "plain"));
        ASSERT_TRUE(QDir().mkpath(bin));
        if (c.marker) {
            QFile marker(bin + "/" + c.marker);
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
        // Only portable or Corvinet.ini make the folder portable; a file named corvinet does not.
        EXPECT_EQ(ProgramFolderOf(bin), c.portable ? bin : data) << c.what;
    }
    // The data folder is created when it is chosen.
    EXPECT_TRUE(QDir(data).exists());
    // The test binary's own folder in the build tree is no portable copy either.
    EXPECT_EQ(ProgramFolder(), data);

    // $CORVINET_HOME still comes first.
    qputenv("CORVINET_HOME", dir.filePath("home").toUtf8());
    // Even a folder holding the portable marker loses to CORVINET_HOME.
    EXPECT_EQ(ProgramFolderOf(dir.filePath("bin-portable")), dir.filePath("home"));

    qputenv("CORVINET_HOME", savedHome);
    // If XDG_DATA_HOME was unset before, it is unset again rather than left as an empty value.
    if (savedData.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", savedData);
    }
}
