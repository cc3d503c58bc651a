#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "AppShell.h"
#include "EventHub.h"
#include "IntSetting.h"
#include "MainWindow.h"
#include "RegistryValues.h"
#include "ScopedPlatform.h"
#include "SettingsStore.h"
#include "SharedOptions.h"
#include "TestApp.h"

// A program folder and a runtime folder of its own (so tests running at the same time
// never share the single-instance lock or socket), fake platform services and a fresh
// hub and settings store.
class ShellFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(data.isValid());
        for (const char* name : kEnvironment) {
            saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        }
        qputenv("CORVINET_HOME", home.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        // The window installs the file managers' actions in the user's data folder.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        qunsetenv("XDG_ACTIVATION_TOKEN");
        // The first start's Configure Network Folder dialog would wait for a user.
        SetCheckNetworkFolder(false);
    }
    void TearDown() override {
        shell.reset();
        for (const SavedVariable& variable : saved) {
            if (variable.set) {
                qputenv(variable.name, variable.value);
            } else {
                qunsetenv(variable.name);
            }
        }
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

    static constexpr const char* kEnvironment[] = {"CORVINET_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME",
                                                   "XDG_ACTIVATION_TOKEN"};
    struct SavedVariable {
        const char* name;
        QByteArray value;
        bool set;
    };

    QTemporaryDir home;
    QTemporaryDir runtime;  // private (0700), as a session's runtime folder is
    QTemporaryDir data;
    std::vector<SavedVariable> saved;
    ScopedPlatform platform;
    EventHub hub;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<AppShell> shell;
};
