#pragma once

#include <cstdint>

// The command ids that select a page or run a main-window command. Their values are the
// ones stored in the settings ("VisibleDialgCmdID") and sent by a second launch, so they
// never change.
enum CommandId : uint32_t {
    kCmdCopyText = 103,
    kCmdAbout = 32780,
    kCmdExit = 32782,
    kCmdShareFolder = 40005,
    kCmdPortMonitor = 40006,
    kCmdScanIp = 40007,
    kCmdRouteEdit = 40008,
    kCmdTraceRoute = 40009,
    kCmdIpConfig = 40010,
    kCmdWakeOnLan = 40011,
    kCmdPing = 40012,
    // The Share Folder page's menu commands.
    kCmdAutoDetectConnection = 40014,
    kCmdEnableFileExplorerPlugin = 40015,
};

// The main window's "show tool page" message: its parameter is a page's command id, or 0
// to bring back the page that was showing. A second launch sends it with 0.
inline constexpr uint32_t kMsgShowToolPage = 1357;
