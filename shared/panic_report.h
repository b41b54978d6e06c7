#pragma once
// Errors that are not panics but must reach the crash hook all the same: an exception that
// leaves a thread entry (run_guarded) or reaches std::terminate.
#include <string>

#include "shared/source_location.h"

namespace shared {

// The flushes and the crash hook, as `panic` runs them, without throwing.
void report_internal_error(const std::string& msg, SourceLocation where = SourceLocation::current());

// The exception being handled as report text: its type, then its what() when it has one.
std::string describe_current_exception();

// Once per process: an exception that reaches std::terminate, or a bare call of it, goes through
// the crash hook before the previous terminate handler runs.
void install_terminate_report();

}  // namespace shared
