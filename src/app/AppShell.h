#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "ToolPageTable.h"

class EventHub;
class FileManagerActionsSwitch;
class FileManagerRequest;
class MainWindow;
class SettingsStore;
class SingleInstance;
class ToolPage;

// The program's start-up and shutdown, in their fixed order, and the objects that live
// between them: the single-instance lock, the page table, the main window and the eight
// pages. Needs the QApplication and the platform services installed.
class AppShell {
  public:
    enum class Start {
        Running,         // the window is up; run the event loop, then ShutDown
        AlreadyRunning,  // another instance runs and was asked to show its page
        Unreachable,     // another instance holds the lock but did not answer
    };

    // How long a second launch waits for the running instance to answer.
    static constexpr int kWakeTimeoutMs = 5000;

    explicit AppShell(SettingsStore& store, EventHub& hub);
    ~AppShell();
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    // What the launch asks for: the window, or Browse Shares for a file manager's action
    // (the window program's FileManagerActions::kWindowOption).
    enum class Launch { Window, BrowseShares };

    Start StartUp(Launch launch = Launch::Window);
    // Stores the visible page, destroys the pages and the window, saves the settings
    // file when anything changed and then lets go of the lock. Safe to call twice.
    void ShutDown();

    // The settings file: "Corvinet.ini" in the program folder.
    static QString SettingsPath();

    ToolPageTable& Table() { return table_; }
    MainWindow* Window() const { return window_; }
    // The page of `command`, or null.
    ToolPage* Page(uint32_t command) const;
    // What a file manager's "Browse network shares..." action asks the window to do.
    FileManagerRequest* BrowseRequest() const;

  private:
    Start WakeRunningInstance(Launch launch);
    // With "Check Network Folder" on (a first start): offers the Configure Network Folder
    // dialog when the NETWORK folder is off or the client's name would not do; the name
    // chosen there, for the Share Folder page to apply.
    std::optional<QString> CheckNetworkFolderAtStart();
    void RegisterPages();
    void CreatePages();

    SettingsStore& store_;
    EventHub& hub_;
    std::unique_ptr<SingleInstance> instance_;
    ToolPageTable table_;
    QPointer<MainWindow> window_;
    std::unique_ptr<FileManagerActionsSwitch> fileManagerActions_;
    QPointer<FileManagerRequest> browseRequest_;
    bool running_ = false;
};
