// Parsing the gain: strtod on the whole number, so that "", "1x" or "nan"
// never pass as some other value.
#include "Gain.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace orbo {

bool ParseGain(const std::string& text, float& gain, std::string& error) {
  std::string number = text;
  bool decibels = false;
  if (number.size() >= 2) {
    const std::string tail = number.substr(number.size() - 2);
    if ((tail[0] == 'd' || tail[0] == 'D') && (tail[1] == 'b' || tail[1] == 'B')) {
      decibels = true;
      number.erase(number.size() - 2);
      while (!number.empty() && number.back() == ' ') number.pop_back();
    }
  }
  const auto bad = [&error, &text](const char* why) {
    error = "\"" + text + "\" " + why;
    return false;
  };
  if (number.empty() || number.find_first_of(" \t\n") != std::string::npos) {
    return bad("is not a number (a factor such as 0.5, or decibels such as -6dB)");
  }
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size()) {
    return bad("is not a number (a factor such as 0.5, or decibels such as -6dB)");
  }
  // strtod reads "inf" and "nan" as such, and a number too large for a
  // double as infinity with ERANGE: the first are no numbers, the last is.
  if (std::isnan(value) || (std::isinf(value) && errno != ERANGE)) return bad("must be a finite number");
  const double factor = decibels ? std::pow(10.0, value / 20.0) : value;
  if (!std::isfinite(factor) || std::fabs(factor) > std::numeric_limits<float>::max()) {
    char range[96];
    std::snprintf(range, sizeof range, "is too large: a gain is a factor from -%.4g to %.4g, or at most %.1f dB",
                  static_cast<double>(std::numeric_limits<float>::max()),
                  static_cast<double>(std::numeric_limits<float>::max()),
                  20.0 * std::log10(static_cast<double>(std::numeric_limits<float>::max())));
    return bad(range);
  }
  gain = static_cast<float>(factor);
  return true;
}

CLI::Validator GainValidator() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        float gain = 0.0f;
        std::string error;
        return ParseGain(value, gain, error) ? std::string() : error;
      },
      "");
}

}  // namespace orbo
