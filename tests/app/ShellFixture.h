#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "AppShell.h"
#include "EventHub.h"
#include "IntSetting.h"
#include "MainWindow.h"
#include "ScopedPlatform.h"
#include "SettingsStore.h"
#include "SharedOptions.h"
#include "TestApp.h"

// A program folder of its own (so tests running at the same time never share the
// single-instance lock), fake platform services and a fresh hub and settings store.
class ShellFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("CORVINET_HOME");
        qputenv("CORVINET_HOME", home.path().toUtf8());
    }
    void TearDown() override {
        shell.reset();
        qputenv("CORVINET_HOME", savedHome);
    }

    // Starts a fresh shell (with a fresh settings store, as a new process would have).
    AppShell::Start Start() {
        shell.reset();
        store = std::make_unique<SettingsStore>();
        shell = std::make_unique<AppShell>(*store, hub);
        AppShell::Start result = shell->StartUp();
        Drain();
        return result;
    }
    void ShutDown() {
        shell->ShutDown();
        shell.reset();
        store.reset();
    }

    static void Drain() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    QString SettingsFile() const { return home.filePath("Corvinet.ini"); }

    static IntSetting VisiblePage(SettingsStore& store) {
        const IntSetting& shared = SharedOptions::VisibleDialgCmdID;
        return IntSetting(shared.Section(), shared.Key(), shared.Default(), &store);
    }
    // The page stored in the settings file, or 0 when the file holds none.
    uint32_t StoredVisiblePage() const {
        SettingsStore reader;
        if (!reader.Load(SettingsFile())) {
            return 0;
        }
        return VisiblePage(reader).Get();
    }
    void StoreVisiblePage(uint32_t command) const {
        SettingsStore writer;
        writer.Load(SettingsFile());
        VisiblePage(writer).Set(command);
        ASSERT_TRUE(writer.Save(SettingsFile(), SettingsStore::kProgramSaveFlags));
        QFile::remove(SettingsFile() + ".bak");
    }

    uint32_t CurrentCommand() const {
        int current = shell->Table().CurrentPage();
        return current < 0 ? 0 : shell->Table().At(current).command;
    }

    QTemporaryDir home;
    QByteArray savedHome;
    ScopedPlatform platform;
    EventHub hub;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<AppShell> shell;
};
