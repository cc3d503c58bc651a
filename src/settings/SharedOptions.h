#pragma once

#include "IntSetting.h"

// The "Options" settings more than one page reads, declared once here.
struct SharedOptions {
    // The command id of the page showing at shutdown; 40005 is Share Folder.
    static inline const IntSetting VisibleDialgCmdID{"Options", "VisibleDialgCmdID", 40005};
    static inline const IntSetting PingSizeSelIndex{"Options", "PingSizeSelIndex", 0};
    static inline const IntSetting ScanDNS{"Options", "ScanDNS", 1};
    static inline const IntSetting ScanNetbios{"Options", "ScanNetbios", 1};
    static inline const IntSetting ScanARP{"Options", "ScanARP", 1};
    static inline const IntSetting ScanPort{"Options", "ScanPort", 0};
    // Seconds.
    static inline const IntSetting ScanTimeout{"Options", "ScanTimeout", 10};
};
