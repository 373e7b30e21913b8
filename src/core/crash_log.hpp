#pragma once
// The crash log: every failure that ends the program appends one record to crash.log in the
// configuration folder, then the handler that was installed before runs as usual.
//
// A record is three parts, each followed by a line feed:
//   --- crash at unix <seconds> (thread <name or ?>)
//   <file>:<line>:<column>            ("?:0:0" when the failure has no source location)
//   <message>
//   <stack trace of the failing thread>
// A record that cannot be written is dropped silently.

#include <source_location>
#include <string_view>

namespace brickfire::crash {

// Installs the crash log in front of the handlers already there: `engine::fatal`'s crash hook,
// the terminate handler (uncaught exceptions) and the fatal signals SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT, whose previous actions run afterwards. The path of crash.log is fixed now,
// from the configuration folder as it is at this call. Call once, on the main thread.
void install_crash_log();

// Appends one record for a failure described by `message` at `location` (none: "?:0:0").
// Async-signal-safe once `install_crash_log` has run; does nothing before.
void append_crash_record(std::string_view message, const std::source_location* location);

}  // namespace brickfire::crash
