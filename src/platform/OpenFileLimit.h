#pragma once

#include <sys/resource.h>

class QProcess;

// Raises the process's soft limit of open descriptors to `wanted` (at most to the hard
// limit): an IP scan holds over a thousand sockets at once beside the program's own
// descriptors, while a fresh system starts programs with a soft limit of 1024. Never
// lowers it, and raises it no further than asked. Returns the soft limit in force
// afterwards; when the limit cannot be raised the probes keep fewer attempts in flight.
//
// Children get back the limit the program was given: every fork() restores it (that is
// how QProcess::startDetached starts), and a QProcess started with start() must be passed
// to GiveChildTheGivenLimit first. posix_spawn() runs no fork handlers: a child started
// through it would keep the raised limit.
rlim_t RaiseOpenFileLimit(rlim_t wanted);

// Makes `process` start with the soft limit the program was given.
void GiveChildTheGivenLimit(QProcess& process);
