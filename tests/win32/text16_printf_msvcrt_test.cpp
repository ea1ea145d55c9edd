// The 16-bit printf engine against the Windows C runtime's own wide printf
// (msvcrt's _vsnwprintf), on the case tables of the C-library comparison.
// The engine follows the Windows wide conventions (%s and %c take 16-bit
// text, l is 32 bits, %hs is narrow) and C99 where the runtime departs from
// it; those departures are named below and compared in their C99 meaning:
// - a precision makes C99 ignore the 0 flag; the runtime still pads with 0s;
// - # on an octal 0 with precision 0 prints "0" in C99, nothing in the runtime;
// - exact ties round to even in C99, away from zero in the runtime;
// - the 0 flag on a string or code unit (undefined in C99) pads with spaces
//   in the engine, as glibc does, and with 0s in the runtime;
// - the runtime writes three exponent digits unless told to write two, and
//   spells infinities and NaNs 1.#INF and 1.#QNAN (not compared here).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text16/Text16.h"
#include "tests/support/PrintfCases.h"

namespace {

using qvp::WideString;

WideString Engine(const QVWCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  WideString out;
  qvp::WideFormatAppendV(out, format, args);
  va_end(args);
  return out;
}

// The runtime gives -1 when the buffer is too small: grow it.
WideString Runtime(const QVWCHAR* format, ...) {
  std::vector<QVWCHAR> buffer(256);
  for (;;) {
    va_list args;
    va_start(args, format);
    const int n = _vsnwprintf(buffer.data(), buffer.size() - 1, format, args);
    va_end(args);
    if (n >= 0) return WideString(buffer.data(), static_cast<std::size_t>(n));
    if (buffer.size() > (1u << 20)) return QV_T("<the runtime refused>");
    buffer.resize(buffer.size() * 2);
  }
}

WideString Widen(const std::string& text) { return WideString(text.begin(), text.end()); }

std::string Narrow(const WideString& text) {
  std::string out;
  for (QVWCHAR u : text) out.push_back(u >= 0x20 && u < 0x7F ? static_cast<char>(u) : '?');
  return out;
}

std::string Without(std::string text, char flag) {
  const std::size_t at = text.find(flag, 1);
  if (at != std::string::npos && at < text.find_first_of("123456789.")) text.erase(at, 1);
  return text;
}

// Collects the mismatches of a sweep and reports the first few.
class Mismatches {
 public:
  void Check(const std::string& format, const WideString& engine, const WideString& runtime) {
    ++checked_;
    if (engine == runtime) return;
    if (++count_ <= 20) list_ += format + ": engine [" + Narrow(engine) + "] runtime [" + Narrow(runtime) + "]\n";
  }
  ~Mismatches() {
    EXPECT_GT(checked_, 0u);
    EXPECT_EQ(count_, 0u) << list_;
  }

 private:
  std::size_t checked_ = 0;
  std::size_t count_ = 0;
  std::string list_;
};

TEST(PrintfAgainstMsvcrt, IntegersWithEveryFlagWidthPrecisionAndSize) {
  Mismatches m;
  for (const std::string& flags : orbotest::FlagSets("-+ #0")) {
    for (const std::string& width : orbotest::kWidths) {
      for (const std::string& precision : orbotest::kIntPrecisions) {
        for (const char* size : {"", "l", "I32"}) {
          for (char conversion : std::string("diuxXo")) {
            const std::string format = "%" + flags + width + precision + size + conversion;
            // In C99 a precision turns the 0 flag off.
            std::string oracle = precision.empty() ? format : Without(format, '0');
            const bool octalZeroPrecision = conversion == 'o' && flags.find('#') != std::string::npos &&
                                            (precision == "." || precision == ".0");
            for (uint32_t v : orbotest::kInt32Values) {
              std::string forValue = oracle;
              // C99's # raises the precision until the octal text starts with 0.
              if (octalZeroPrecision && v == 0) forValue = "%" + Without(flags, '0') + width + ".1" + size + conversion;
              const WideString wide = Widen(format);
              const WideString wideOracle = Widen(forValue);
              if (conversion == 'd' || conversion == 'i') {
                const int s = orbotest::AsSigned(v);
                m.Check(format, Engine(wide.c_str(), s), Runtime(wideOracle.c_str(), s));
              } else {
                m.Check(format, Engine(wide.c_str(), v), Runtime(wideOracle.c_str(), v));
              }
            }
          }
        }
      }
    }
  }
}

// The runtime with two exponent digits, as C99 writes them, for one test:
// msvcrt writes three unless told otherwise, ucrtbase.dll always two.
class PrintfAgainstMsvcrtTwoDigitExponent : public testing::Test {
#ifndef _UCRT
 protected:
  void SetUp() override { m_uiOld = _set_output_format(_TWO_DIGIT_EXPONENT); }
  void TearDown() override { _set_output_format(m_uiOld); }

 private:
  unsigned int m_uiOld = 0;
#endif
};

// True when v lies exactly halfway between the two texts of the conversion
// at this precision: the engine's exact digits, far past the cut, are a 5
// and zeros only.
bool ExactTie(double v, char conversion, int precision) {
  const bool fixed = conversion == 'f';
  int digits = precision;  // after the point (f, e) or significant (g)
  if (conversion == 'g' || conversion == 'G') {
    digits = (precision == 0 ? 1 : precision) - 1;  // as an e form
    const int exponent = v == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
    if (exponent >= -4 && exponent <= digits) return ExactTie(v, 'f', digits - exponent);
  }
  const std::string longForm = "%." + std::to_string(digits + 40) + (fixed ? "f" : "e");
  const WideString text = Engine(Widen(longForm).c_str(), v);
  std::size_t point = text.find(QVWCHAR('.'));
  if (point == WideString::npos) return false;
  const std::size_t cut = point + 1 + static_cast<std::size_t>(digits);
  const std::size_t end = fixed ? text.size() : text.find_first_of(QV_T("eE"));
  if (cut >= end || text[cut] != QVWCHAR('5')) return false;
  for (std::size_t i = cut + 1; i < end; ++i) {
    if (text[i] != QVWCHAR('0')) return false;
  }
  return true;
}

TEST_F(PrintfAgainstMsvcrtTwoDigitExponent, FiniteDoublesWithEveryFlagWidthAndPrecision) {
  Mismatches m;
  for (const std::string& flags : orbotest::FlagSets("-+ #0")) {
    for (const char* width : {"", "1", "8", "25"}) {
      for (const char* precision : {"", ".", ".0", ".1", ".3", ".17"}) {
        for (char conversion : std::string("eEfgG")) {
          for (const char* size : {"", "l"}) {
            const std::string format = "%" + flags + width + precision + size + conversion;
            const WideString wide = Widen(format);
            const std::string digits = precision[0] == '.' ? std::string(precision + 1) : std::string("6");
            const int p = digits.empty() ? 0 : std::stoi(digits);
            for (double v : orbotest::kDoubleValues) {
              if (!std::isfinite(v) || ExactTie(v, conversion, p)) continue;
              m.Check(format, Engine(wide.c_str(), v), Runtime(wide.c_str(), v));
            }
          }
        }
      }
    }
  }
}

TEST_F(PrintfAgainstMsvcrtTwoDigitExponent, TheTimersFieldOnTimesAroundTheMillisecond) {
  // "%9.3lf" is how every timer line prints its times.
  Mismatches m;
  for (int i = 0; i <= 200000; ++i) {
    const double ms = i * 0.0123457;
    if (ExactTie(ms, 'f', 3)) continue;
    m.Check("%9.3lf", Engine(QV_T("%9.3lf"), ms), Runtime(QV_T("%9.3lf"), ms));
  }
}

TEST_F(PrintfAgainstMsvcrtTwoDigitExponent, AlternateGeneralKeepsItsZerosAfterACarry) {
  // glibc drops these zeros; the runtime keeps them, as C99 and the engine do.
  Mismatches m;
  for (const char* format : {"%#g", "%#G", "%#.2g", "%#.1g", "%#12.3g", "%#.3g"}) {
    const WideString wide = Widen(format);
    for (double v : {999999.5, -999999.5, 99.5, 9.5, 999.7, 99999.96, 9.9996, 0.0996}) {
      m.Check(format, Engine(wide.c_str(), v), Runtime(wide.c_str(), v));
    }
  }
}

TEST(PrintfAgainstMsvcrt, StringsAndCodeUnitsInEveryWidthAndPrecision) {
  Mismatches m;
  for (const std::string& flags : orbotest::FlagSets("-0")) {
    for (const char* width : {"", "1", "5", "12"}) {
      for (const char* precision : {"", ".", ".0", ".2", ".5", ".20"}) {
        for (const char* form : {"s", "ls", "ws", "hs"}) {
          const std::string format = "%" + flags + width + precision + form;
          const WideString wide = Widen(format);
          const WideString oracle = Widen(Without(format, '0'));
          for (const char* text : orbotest::kStringTexts) {
            if (form[0] == 'h') {
              m.Check(format, Engine(wide.c_str(), text), Runtime(oracle.c_str(), text));
            } else {
              const WideString wideText = Widen(text);
              m.Check(format, Engine(wide.c_str(), wideText.c_str()), Runtime(oracle.c_str(), wideText.c_str()));
            }
          }
        }
      }
      for (const char* form : {"c", "lc", "wc", "hc"}) {
        const std::string format = "%" + flags + width + form;
        const WideString wide = Widen(format);
        const WideString oracle = Widen(Without(format, '0'));
        for (int unit : {0x41, 0x7A, 0x20AC, 0x263A}) {
          if (form[0] == 'h' && unit > 0x7F) continue;  // a narrow code unit
          m.Check(format, Engine(wide.c_str(), unit), Runtime(oracle.c_str(), unit));
        }
      }
    }
  }
  const QVWCHAR text[] = {0x00E9, 0xD83D, 0xDE00, 0x20AC, 0};
  m.Check("[%s|%5.2s|%%]", Engine(QV_T("[%s|%5.2s|%%]"), text, text), Runtime(QV_T("[%s|%5.2s|%%]"), text, text));
}

TEST(PrintfAgainstMsvcrt, PointersAreUpperCaseHexOfPointerWidth) {
  Mismatches m;
  int local = 0;
  for (const void* p : {static_cast<const void*>(nullptr), static_cast<const void*>(&local),
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(0xDEADBEEFu))}) {
    m.Check("%p", Engine(QV_T("%p"), p), Runtime(QV_T("%p"), p));
  }
}

TEST(PrintfAgainstMsvcrt, TheLibrarysOwnLines) {
  Mismatches m;
  const QVWCHAR* name = QV_T("CQVMess::Render");
  for (int count : {0, 1, 42, 99999, -7}) {
    for (double ms : {0.0, 0.001, 1.25, 12345.678, 999999.999}) {
      m.Check("summary", Engine(QV_T("%-42s - %-30s %5d %9.3lf\r\n"), name, name, count, ms),
              Runtime(QV_T("%-42s - %-30s %5d %9.3lf\r\n"), name, name, count, ms));
    }
    m.Check("hex", Engine(QV_T("%08X %08lX %X"), count, count, count), Runtime(QV_T("%08X %08lX %X"), count, count, count));
  }
}

}  // namespace
