// The gain of orbo convert: a plain factor or a level in decibels.
#ifndef ORBO_GAIN_H
#define ORBO_GAIN_H

#include <CLI/CLI.hpp>

#include <string>

namespace orbo {

// Reads "0.5", "-1.5" or "-6dB" (also "-6 dB", any case) into gain: a
// finite float, 10^(dB/20) for decibels. False with a reason otherwise; an
// empty text is no gain.
bool ParseGain(const std::string& text, float& gain, std::string& error);

// Lets through what ParseGain reads, so that a bad gain is a usage error.
CLI::Validator GainValidator();

}  // namespace orbo

#endif
