// Digits only: no sign, no blank, no suffix (xxd's "1k" is not read), so
// that CLI11 never converts a text that was not checked here.
#include "WholeNumber.h"

#include <string>

namespace orbo {

CLI::Validator WholeNumberValidator(uint64_t max) {
  return CLI::Validator(
      [max](std::string& value) -> std::string {
        bool fits = !value.empty();
        uint64_t number = 0;
        for (const char c : value) {
          if (c < '0' || c > '9' || number > (max - static_cast<uint64_t>(c - '0')) / 10) {
            fits = false;
            break;
          }
          number = number * 10 + static_cast<uint64_t>(c - '0');
        }
        if (fits) return {};
        return "\"" + value + "\" is not a whole number from 0 to " + std::to_string(max);
      },
      "");
}

}  // namespace orbo
