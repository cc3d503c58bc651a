#pragma once

#include <QString>
#include <cstdint>

// The system's message text for an error code: the documented codes that the platform
// layer returns and the tools compare against (87, 1202, 2250, 11010, ...) have their
// documented texts; any other code is a Linux errno value and gets strerror's text.
QString SystemErrorText(uint32_t code);

// A message box (no caption, error icon) with the system's text for `code`, or for the
// calling thread's last error (errno) when `code` is 0. With a prefix the text reads
// prefix + "error\n" + message. Only the user-interface thread may call this.
void ShowSystemError(uint32_t code, const QString& prefix = {});
