#pragma once

#include <QString>

#include "ShareEntry.h"

// What the Advanced Connect dialog shows and what the user made of it: the login for one
// share, the way old connections to its server are closed, and the redirector's domain
// settings.
struct AdvancedConnectFields {
    // The entry's names, shown but not edited.
    QString localName, remoteName;
    // Empty user or password: the session's own credentials.
    QString user, password, group;
    ShareEntry::Kind kind = ShareEntry::Kind::Folder;
    // Every connection to the server is closed first, and the server is given this many
    // seconds to end its sessions before the new login (0 when the box was left empty).
    bool closeExisting = false;
    int waitSeconds = 60;
    QString domain, controller;
    bool clearText = false;

    bool operator==(const AdvancedConnectFields&) const = default;
};
