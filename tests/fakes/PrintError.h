#pragma once

#include <ostream>

#include "Error.h"

// Shows an Error in a failed test comparison as its domain, number and text.
inline void PrintTo(const Error& error, std::ostream* out) {
    static const char* const kDomains[] = {"no error", "system error", "documented error"};
    *out << kDomains[int(error.domain())];
    if (error) {
        *out << ' ' << error.code() << " (" << error.Text().toStdString() << ')';
    }
}
