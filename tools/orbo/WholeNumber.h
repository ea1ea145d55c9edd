// Options that take a count: a whole number in decimal, with its range
// said in words when the text is none.
#ifndef ORBO_WHOLENUMBER_H
#define ORBO_WHOLENUMBER_H

#include <CLI/CLI.hpp>

#include <cstdint>

namespace orbo {

// Lets through decimal digits whose value is at most max; otherwise the
// message names the text and the range ("from 0 to 4294967295").
CLI::Validator WholeNumberValidator(uint64_t max);

}  // namespace orbo

#endif
