#pragma once

#include <QString>
#include <cstdint>

// The "Device ID": the NetBIOS name that the share redirector gives servers as this
// client's name. On Linux it is the redirector's own setting; the machine keeps its host
// name.

// The longest name the Device ID box takes: a NetBIOS name has 15 characters and a suffix.
inline constexpr int kDeviceNameLength = 15;

// The device ID message, with the name for %1. The two double blanks belong to the text.
inline constexpr char kNonStandardName[] =
    "The device ID \"%1\" contains one or more non-standard characters. It may cause network share fail. Please  "
    "use letters, (A-z, a-z), digits (0-9),  and hyphens (-).";
// The same message asked before the name is used anyway.
inline constexpr char kNonStandardNameQuestion[] =
    "The device ID \"%1\" contains one or more non-standard characters. It may cause network share fail. Please  "
    "use letters, (A-z, a-z), digits (0-9),  and hyphens (-).\n\nDo you want to correct it?";

// Not empty, an ASCII letter or digit first, then only ASCII letters, digits, "-" and "_".
bool IsValidDeviceName(const QString& name);

// The name the redirector offers when none was set: the host name's first label (up to
// the first "."), in upper case, cut to kDeviceNameLength characters.
QString DefaultDeviceName(const QString& hostName);

// The name the Device ID box offers for `name`: a device still under the factory name
// "Pocket_PC" (any case) would meet its twins on the network, so it gets "PPC" and four
// digits from `ticks` (the milliseconds since start-up) modulo 9997; any other name as it is.
QString OfferedDeviceName(const QString& name, uint32_t ticks);
