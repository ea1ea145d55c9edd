// The exit statuses of orbo, the same for every command.
#ifndef ORBO_EXITSTATUS_H
#define ORBO_EXITSTATUS_H

namespace orbo {

constexpr int kExitSuccess = 0;
// The operation failed: a file could not be read or written, a result is wrong.
constexpr int kExitFailure = 1;
// The command line was wrong: an unknown command or option, a bad value.
constexpr int kExitUsage = 2;

}  // namespace orbo

#endif
