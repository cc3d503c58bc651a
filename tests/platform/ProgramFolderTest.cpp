#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

TEST(ProgramFolderTest, HomeVariableWinsAndIsCreated) {
    QTemporaryDir dir;
    QString home = dir.filePath("nested/home");
    QByteArray saved = qgetenv("CORVINET_HOME");
    qputenv("CORVINET_HOME", home.toUtf8());

    EXPECT_EQ(ProgramFolder(), QDir::cleanPath(home));
    EXPECT_TRUE(QDir(home).exists());
    EXPECT_EQ(ProgramFile("Corvinet.ini"), QDir::cleanPath(home) + "/Corvinet.ini");

    qputenv("CORVINET_HOME", saved);
}

TEST(ProgramFolderTest, WithoutHomeItIsTheWritableExecutableFolder) {
    QByteArray saved = qgetenv("CORVINET_HOME");
    qunsetenv("CORVINET_HOME");
    // The test binary sits in the (writable) build tree: a portable copy.
    QString exeFolder = QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath();
    EXPECT_EQ(ProgramFolder(), exeFolder);
    qputenv("CORVINET_HOME", saved);
}
