#pragma once

// Exit codes of every `corvinet <command>`: 0 done, 1 the work failed (a file unreadable,
// a host unreachable), 2 the command line itself was wrong.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };
