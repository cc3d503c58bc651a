#pragma once

#include <sys/resource.h>

// Raises the process's soft limit of open descriptors to its hard limit (to the kernel's
// per-process ceiling when the hard limit is unlimited). An IP scan holds over a thousand
// sockets at once beside the program's own descriptors, while a fresh system starts
// programs with a soft limit of 1024. Returns the soft limit in force afterwards; when the
// limit cannot be raised the probes keep fewer attempts in flight.
rlim_t RaiseOpenFileLimit();
