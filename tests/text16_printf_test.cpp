// Tests of the 16-bit text functions: the printf engine's narrow instantiation
// against the C library's snprintf, the 16-bit and wchar_t ones against the
// narrow one, and length, concatenation and UTF-8 conversion.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cinttypes>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/text16/PrintfEngine.h"
#include "platform/text16/Text16.h"
#include "tests/support/PrintfCases.h"
#include "tests/support/PrintfHarness.h"
#include "tests/support/SystemPeers.h"

namespace {

using qvp::WideString;

using orbotest::Narrow;
using orbotest::Oracle;
using orbotest::WideAppended;

// The 16-bit engine through WideFormatV into a buffer that is large enough;
// the text is returned as far as the result says it goes.
WideString WideBounded(const QVWCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = qvp::WideFormatV(nullptr, 0, format, args);
  va_end(args);
  WideString out;
  if (n >= 0) {
    std::vector<QVWCHAR> buffer(static_cast<std::size_t>(n) + 1, QVWCHAR(0x7777));
    const int written = qvp::WideFormatV(buffer.data(), buffer.size(), format, again);
    if (written == n && buffer[static_cast<std::size_t>(n)] == QVWCHAR(0)) {
      out.assign(buffer.data(), static_cast<std::size_t>(n));
    } else {
      out = QV_T("<length or terminator wrong>");
    }
  }
  va_end(again);
  return out;
}

// The engine's wchar_t instantiation (32-bit code units here).
std::wstring WcharEngine(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring out;
  qvp::text16::FormatAppend<wchar_t>(out, format, args);
  va_end(args);
  return out;
}

// Byte-wise widening, the same as the engine applies to narrow text.
template <typename Char>
std::basic_string<Char> WidenTo(const std::string& text) {
  std::basic_string<Char> out;
  for (char c : text) out.push_back(static_cast<Char>(static_cast<unsigned char>(c)));
  return out;
}

WideString Widen(const std::string& text) { return WidenTo<QVWCHAR>(text); }
std::wstring WidenW(const std::string& text) { return WidenTo<wchar_t>(text); }

std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\0') {
      out += "\\0";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Collects mismatches of a large sweep and reports the first few of them.
class Mismatches {
 public:
  void Check(bool equal, const std::string& what) {
    if (equal) return;
    if (++count_ <= 20) list_ += what + "\n";
  }
  ~Mismatches() { EXPECT_EQ(count_, 0u) << list_; }

 private:
  std::size_t count_ = 0;
  std::string list_;
};

// One case: the engine's format against the oracle's, and the 16-bit and
// wchar_t instantiations against the narrow one, all on the same arguments.
template <typename... Args>
void CheckAgainstOracle(Mismatches& m, const std::string& format, const std::string& oracleFormat,
                        Args... args) {
  const std::string expected = Oracle(oracleFormat.c_str(), args...);
  const std::string narrow = Narrow(format.c_str(), args...);
  // The C library is the oracle where its printf is exact C99; the 16-bit
  // and wchar_t outputs are checked against the narrow one everywhere.
  if (orbotest::CLibraryPrintfIsC99()) {
    m.Check(narrow == expected,
            "narrow \"" + format + "\": got [" + Printable(narrow) + "] want [" + Printable(expected) + "]");
  }
  const WideString wideFormat = Widen(format);
  const WideString wideExpected = Widen(narrow);
  m.Check(WideAppended(wideFormat.c_str(), args...) == wideExpected, "WideFormatAppendV \"" + format + "\"");
  m.Check(WideBounded(wideFormat.c_str(), args...) == wideExpected, "WideFormatV \"" + format + "\"");
  m.Check(WcharEngine(WidenW(format).c_str(), args...) == WidenW(narrow), "wchar_t \"" + format + "\"");
}

using orbotest::AsSigned;
using orbotest::FlagSets;
using orbotest::kInt32Values;
using orbotest::kIntPrecisions;
using orbotest::kWidths;

TEST(PrintfIntegers, FlagsWidthsAndPrecisionsMatchTheCLibrary) {
  Mismatches m;
  for (const std::string& flags : FlagSets("-+ #0")) {
    for (const std::string& width : kWidths) {
      for (const std::string& precision : kIntPrecisions) {
        for (char conversion : std::string("diuxXo")) {
          const std::string format = "%" + flags + width + precision + conversion;
          for (uint32_t v : kInt32Values) {
            if (conversion == 'd' || conversion == 'i') {
              CheckAgainstOracle(m, format, format, static_cast<int>(AsSigned(v)));
            } else {
              CheckAgainstOracle(m, format, format, static_cast<unsigned>(v));
            }
          }
        }
      }
    }
  }
}

TEST(PrintfIntegers, SizePrefixes) {
  Mismatches m;
  // h, l and I32 are all 32 bits (glibc's l is 64 and its h 16: the oracle
  // gets the format without a size).
  for (const char* size : {"h", "l", "I32"}) {
    for (const char* body : {"%", "%-+8", "%012", "%.10", "%#"}) {
      for (char conversion : std::string("diuxXo")) {
        const std::string format = std::string(body) + size + conversion;
        const std::string oracle = std::string(body) + conversion;
        for (uint32_t v : kInt32Values) {
          if (conversion == 'd' || conversion == 'i') {
            CheckAgainstOracle(m, format, oracle, static_cast<int>(AsSigned(v)));
          } else {
            CheckAgainstOracle(m, format, oracle, static_cast<unsigned>(v));
          }
        }
      }
    }
  }
  // ll and I64 are 64 bits.
  const uint64_t wide[] = {0u, 1u, 0xFFFFFFFFu, 0x100000000u, 0x7FFFFFFFFFFFFFFFu, 0x8000000000000000u,
                           0xFFFFFFFFFFFFFFFFu, 1234567890123456789u};
  for (const char* size : {"ll", "I64"}) {
    for (const char* body : {"%", "%-+24", "%030", "%.22", "%#", "% "}) {
      for (char conversion : std::string("diuxXo")) {
        const std::string format = std::string(body) + size + conversion;
        const std::string oracle = std::string(body) + "ll" + conversion;
        for (uint64_t v : wide) {
          if (conversion == 'd' || conversion == 'i') {
            const long long s = v <= static_cast<uint64_t>(LLONG_MAX)
                                    ? static_cast<long long>(v)
                                    : -static_cast<long long>(UINT64_MAX - v) - 1;
            CheckAgainstOracle(m, format, oracle, s);
          } else {
            CheckAgainstOracle(m, format, oracle, static_cast<unsigned long long>(v));
          }
        }
      }
    }
  }
  // hh narrows to 8 bits, as it does in the C library.
  for (char conversion : std::string("diuxXo")) {
    const std::string format = std::string("%+5hh") + conversion;
    for (int v : {0, 1, 127, 128, 255, 256, 300, -1, -128, -129, 0x12345678}) {
      CheckAgainstOracle(m, format, format, v);
    }
  }
}

TEST(PrintfIntegers, ShortAndLongFormsReadThirtyTwoBits) {
  // Unlike the C library on Linux, h does not cut to 16 bits and l does not
  // read 64: both are the 32-bit forms.
  EXPECT_EQ(WideAppended(QV_T("%hd %hu %hX"), 70000, 70000u, 0x12345u), QV_T("70000 70000 12345"));
  EXPECT_EQ(WideAppended(QV_T("%ld %lu %lX %d"), -5, 0xFFFFFFFFu, 0xABCDEF01u, 9), QV_T("-5 4294967295 ABCDEF01 9"));
  EXPECT_EQ(WideAppended(QV_T("%I32d|%I64d|%d"), INT32_MIN, static_cast<long long>(INT64_MIN), 3),
            QV_T("-2147483648|-9223372036854775808|3"));
}

TEST(PrintfFloats, FlagsWidthsAndPrecisionsMatchTheCLibrary) {
  const auto& values = orbotest::kDoubleValues;
  Mismatches m;
  for (const std::string& flags : FlagSets("-+ #0")) {
    for (const char* width : {"", "1", "8", "25"}) {
      for (const char* precision : {"", ".", ".0", ".1", ".3", ".17", ".40"}) {
        for (char conversion : std::string("eEfFgGaA")) {
          for (const char* size : {"", "l"}) {
            // glibc accepts l on these too and ignores it: the same format serves.
            const std::string format = "%" + flags + width + precision + size + conversion;
            for (double v : values) CheckAgainstOracle(m, format, format, v);
          }
        }
      }
    }
  }
}

TEST(PrintfFloats, LongOutputsAroundTheLocalBufferAgree) {
  // The engine formats into a local buffer first and into a heap buffer when
  // that is too small; both must give the same text as the C library.
  Mismatches m;
  for (int precision = 100; precision <= 140; ++precision) {
    for (double v : {1.0, -1.0, 1.0 / 3.0, 1e300, -DBL_MAX, 5e-324}) {
      CheckAgainstOracle(m, "%.*f", "%.*f", precision, v);
      CheckAgainstOracle(m, "%+.*e", "%+.*e", precision, v);
      CheckAgainstOracle(m, "%#.*g", "%#.*g", precision, v);
      CheckAgainstOracle(m, "%.*a", "%.*a", precision, v);
    }
  }
  CheckAgainstOracle(m, "%f", "%f", DBL_MAX);
  CheckAgainstOracle(m, "%.1074f", "%.1074f", 5e-324);
  CheckAgainstOracle(m, "%0500.3f", "%0500.3f", -2.0);
  CheckAgainstOracle(m, "%-500e", "%-500e", 2.0);
}

TEST(PrintfFloats, InfinityAndNanAreSpeltAsGlibcDoes) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(WideAppended(QV_T("%f %F %e %G %a %A"), inf, inf, -inf, -inf, nan, -nan), QV_T("inf INF -inf -INF nan -NAN"));
  EXPECT_EQ(WideAppended(QV_T("[%+f][% f][%08f][%-6f]"), inf, nan, -inf, nan), QV_T("[+inf][ nan][    -inf][nan   ]"));
}

TEST(PrintfStrings, WidthsPrecisionsAndFlagsMatchTheCLibrary) {
  const auto& texts = orbotest::kStringTexts;
  Mismatches m;
  for (const std::string& flags : FlagSets("-0")) {
    for (const char* width : {"", "1", "5", "12"}) {
      for (const char* precision : {"", ".", ".0", ".2", ".5", ".20"}) {
        const std::string format = "%" + flags + width + precision + "s";
        // The C99 meaning of the 0 flag here: spaces (a runtime that pads
        // with zeros is asked without it).
        std::string oracleFlags = flags;
        const std::size_t zero = oracleFlags.find('0');
        if (orbotest::OracleDepartures().zeroFlagPadsStrings && zero != std::string::npos) oracleFlags.erase(zero, 1);
        const std::string oracleFormat = "%" + oracleFlags + width + precision + "s";
        for (const char* text : texts) {
          const std::string expected = Oracle(oracleFormat.c_str(), text);
          const std::string narrow = Narrow(format.c_str(), text);
          m.Check(narrow == expected, format + " of \"" + text + "\": got [" + narrow + "] want [" + expected + "]");
          const WideString wide = Widen(text);
          // %s takes the engine's own code unit, %hs a narrow string.
          m.Check(WideAppended(Widen(format).c_str(), wide.c_str()) == Widen(expected), "wide " + format);
          m.Check(WideBounded(Widen(format).c_str(), wide.c_str()) == Widen(expected), "bounded " + format);
          const std::string narrowForm = "%" + flags + width + precision + "hs";
          m.Check(WideAppended(Widen(narrowForm).c_str(), text) == Widen(expected), "wide " + narrowForm);
          m.Check(WcharEngine(WidenW(format).c_str(), WidenW(text).c_str()) == WidenW(expected), "wchar_t " + format);
        }
      }
    }
  }
}

TEST(PrintfStrings, PrecisionStopsReadingAtItsLimit) {
  // None of these buffers is terminated: the engine must not look past the
  // precision (the sanitizer build catches a read beyond them).
  const QVWCHAR wide[3] = {QV_T('a'), QV_T('b'), QV_T('c')};
  const char narrow[3] = {'x', 'y', 'z'};
  EXPECT_EQ(WideAppended(QV_T("[%.3s][%.2s][%.0s][%5.3s]"), wide, wide, wide, wide), QV_T("[abc][ab][][  abc]"));
  EXPECT_EQ(WideAppended(QV_T("[%.3hs][%-4.1hs]"), narrow, narrow), QV_T("[xyz][x   ]"));
  EXPECT_EQ(WideAppended(QV_T("[%.*s]"), 3, wide), QV_T("[abc]"));
}

TEST(PrintfStrings, NullPrintsNull) {
  const QVWCHAR* none = nullptr;
  const char* narrowNone = nullptr;
  EXPECT_EQ(WideAppended(QV_T("[%s]"), none), QV_T("[(null)]"));
  EXPECT_EQ(WideAppended(QV_T("[%hs]"), narrowNone), QV_T("[(null)]"));
  EXPECT_EQ(WideAppended(QV_T("[%8s][%-8s]"), none, none), QV_T("[  (null)][(null)  ]"));
  // "(null)" stands for the string, so a precision cuts it like any other.
  EXPECT_EQ(WideAppended(QV_T("[%.3s][%.0s][%.6s]"), none, none, none), QV_T("[(nu][][(null)]"));
  EXPECT_EQ(Narrow("[%s]", narrowNone), "[(null)]");
}

TEST(PrintfStrings, WideTextAndCodeUnitsPassThrough) {
  const QVWCHAR text[] = {QV_T('\u00E9'), 0xD83D, 0xDE00, QV_T('\u20AC'), 0};
  EXPECT_EQ(WideAppended(QV_T("<%s><%ls><%ws>"), text, text, text), WideString(QV_T("<")) + text + QV_T("><") + text + QV_T("><") + text + QV_T(">"));
  EXPECT_EQ(WideAppended(QV_T("%c%c%3c%-3c|"), 0x263A, 0xD83D, QV_T('x'), QV_T('y')), WideString(QV_T("\u263A")) + QVWCHAR(0xD83D) + QV_T("  xy  |"));
  EXPECT_EQ(WideAppended(QV_T("%lc%wc"), 0x20AC, 0x41), QV_T("\u20ACA"));
  // Narrow text is widened byte by byte, the same on every platform.
  EXPECT_EQ(WideAppended(QV_T("%hs|%hc|%hc"), "\xE9t\xE9", 0xE9, 'q'), QV_T("\u00E9t\u00E9|\u00E9|q"));
  EXPECT_EQ(WideAppended(QV_T("%c"), 0x1263A), QV_T("\u263A"));  // a code unit: the low 16 bits
}

TEST(PrintfCharacters, MatchTheCLibrary) {
  Mismatches m;
  for (const std::string& flags : FlagSets("-0")) {
    for (const char* width : {"", "1", "4"}) {
      const std::string format = "[%" + flags + width + "c]";
      for (int c : {int{'A'}, int{'%'}, int{' '}, 0, 0x7F}) CheckAgainstOracle(m, format, format, c);
    }
  }
}

TEST(PrintfPercent, MatchesTheCLibrary) {
  Mismatches m;
  CheckAgainstOracle(m, "100%% %d%%", "100%% %d%%", 5);
  CheckAgainstOracle(m, "%%%%%%", "%%%%%%", 0);
  CheckAgainstOracle(m, "[%5%][%-3%]", "[%5%][%-3%]", 0);
}

TEST(PrintfStar, WidthAndPrecisionFromArguments) {
  Mismatches m;
  for (int width : {-12, -1, 0, 1, 12}) {
    for (int precision : {-5, -1, 0, 1, 8}) {
      CheckAgainstOracle(m, "[%*.*d]", "[%*.*d]", width, precision, -42);
      CheckAgainstOracle(m, "[%0*.*X]", "[%0*.*X]", width, precision, 0xBEEFu);
      CheckAgainstOracle(m, "[%-*.*u]", "[%-*.*u]", width, precision, 7u);
      CheckAgainstOracle(m, "[%*.*f]", "[%*.*f]", width, precision, 3.14159);
      CheckAgainstOracle(m, "[%0*.*e]", "[%0*.*e]", width, precision, -2.5);
      // %s takes the engine's own code unit: the 16-bit run gets a 16-bit copy.
      const std::string text = Oracle("[%*.*s]", width, precision, "abcdef");
      m.Check(Narrow("[%*.*s]", width, precision, "abcdef") == text, "narrow [%*.*s] " + text);
      m.Check(WideAppended(QV_T("[%*.*s]"), width, precision, QV_T("abcdef")) == Widen(text), "wide [%*.*s] " + text);
      CheckAgainstOracle(m, "[%*d][%.*d]", "[%*d][%.*d]", width, 9, precision, 9);
      CheckAgainstOracle(m, "[%0*d]", "[%0*d]", width, -3);
      CheckAgainstOracle(m, "[%*c]", "[%*c]", width, 'z');
    }
  }
  const QVWCHAR name[] = QV_T("abcdef");
  EXPECT_EQ(WideAppended(QV_T("[%*.*s]"), -9, 2, name), QV_T("[ab       ]"));
}

TEST(PrintfStar, MostNegativeWidthIsSafe) {
  // INT_MIN asks for 2^31 columns, left-justified: the output is cut, the
  // length does not fit an int and is reported as -1, as snprintf does.
  QVWCHAR buffer[8];
  EXPECT_EQ(qvp::WideFormat(buffer, 8, QV_T("%*d"), INT_MIN, 7), -1);
  EXPECT_EQ(WideString(buffer), QV_T("7      "));
  EXPECT_EQ(qvp::WideFormat(buffer, 8, QV_T("%-*d|"), INT_MIN, 7), -1);
  EXPECT_EQ(WideString(buffer), QV_T("7      "));
}

TEST(PrintfPointer, UpperCaseHexZeroPaddedToPointerWidth) {
  int local = 0;
  const void* pointers[] = {nullptr, &local, reinterpret_cast<const void*>(uintptr_t{1}),
                            reinterpret_cast<const void*>(UINTPTR_MAX),
                            reinterpret_cast<const void*>(uintptr_t{0xABCDEF})};
  const int digits = static_cast<int>(sizeof(void*) * 2);
  for (const void* p : pointers) {
    const std::string hex = Oracle("%0*" PRIXPTR, digits, reinterpret_cast<uintptr_t>(p));
    ASSERT_EQ(hex.size(), sizeof(void*) * 2);
    EXPECT_EQ(Narrow("%p", p), hex);
    EXPECT_EQ(WideAppended(QV_T("%p"), p), Widen(hex));
    EXPECT_EQ(WideAppended(QV_T("[%30p][%-30p]"), p, p), Widen(Oracle("[%30s][%-30s]", hex.c_str(), hex.c_str())));
    // 0 pads numbers only: a pointer is padded with blanks.
    EXPECT_EQ(WideAppended(QV_T("[%020p]"), p), Widen(Oracle("[%20s]", hex.c_str())));
  }
  EXPECT_EQ(WideAppended(QV_T("%p"), nullptr), WideString(sizeof(void*) * 2, QV_T('0')));
}

TEST(PrintfUnknown, WrittenOutAsItStandsAndConsumeNothing) {
  struct Case {
    const QVWCHAR* format;
    const QVWCHAR* expected;
  };
  // Each format is followed by one argument, 5, for a %d that comes after.
  const Case cases[] = {
      {QV_T("%k|%d"), QV_T("%k|5")},
      {QV_T("%5.2k|%d"), QV_T("%5.2k|5")},
      {QV_T("%-08y%d"), QV_T("%-08y5")},
      {QV_T("%*k|%d"), QV_T("%*k|5")},
      {QV_T("%.*k|%d"), QV_T("%.*k|5")},
      {QV_T("%zu|%d"), QV_T("%zu|5")},
      {QV_T("%jd|%d"), QV_T("%jd|5")},
      {QV_T("%Lf|%d"), QV_T("%Lf|5")},
      {QV_T("%n|%d"), QV_T("%n|5")},
      {QV_T("%hf|%d"), QV_T("%hf|5")},
      {QV_T("%llf|%d"), QV_T("%llf|5")},
      {QV_T("%hhs|%d"), QV_T("%hhs|5")},
      {QV_T("%lls|%d"), QV_T("%lls|5")},
      {QV_T("%I64c|%d"), QV_T("%I64c|5")},
      {QV_T("%hp|%d"), QV_T("%hp|5")},
      {QV_T("%wd|%d"), QV_T("%wd|5")},
      {QV_T("%I16d|%d"), QV_T("%I16d|5")},
      {QV_T("%'d|%d"), QV_T("%'d|5")},
      {QV_T("%S|%d"), QV_T("%S|5")},
      {QV_T("%d|end %"), QV_T("5|end %")},
      {QV_T("%d|%-5"), QV_T("5|%-5")},
      {QV_T("%d|%."), QV_T("5|%.")},
      {QV_T("%d|%l"), QV_T("5|%l")},
      {QV_T("%d|%I6"), QV_T("5|%I6")},
      {QV_T("%d|%I"), QV_T("5|%I")},
      {QV_T("%d|%*"), QV_T("5|%*")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideAppended(c.format, 5), c.expected) << qvp::WideToUtf8(c.format);
    EXPECT_EQ(WideBounded(c.format, 5), c.expected) << qvp::WideToUtf8(c.format);
    EXPECT_EQ(Narrow(qvp::WideToUtf8(c.format).c_str(), 5), qvp::WideToUtf8(c.expected));
  }
}

TEST(PrintfBounded, CutsLikeSnprintfAndGivesTheWholeLength) {
  const char* format = "%s-%05d|%.2f|%X";
  const std::string full = Oracle(format, "name", 42, 2.345, 0xBEEFu);
  ASSERT_EQ(full, "name-00042|2.35|BEEF");
  const WideString wideFormat = Widen(format);
  for (std::size_t capacity = 0; capacity <= full.size() + 3; ++capacity) {
    std::vector<QVWCHAR> buffer(capacity + 4, QVWCHAR(0x5A5A));
    const int n = qvp::WideFormat(buffer.data(), capacity, wideFormat.c_str(), QV_T("name"), 42, 2.345, 0xBEEFu);
    EXPECT_EQ(n, static_cast<int>(full.size())) << capacity;
    const std::size_t kept = capacity == 0 ? 0 : std::min(capacity - 1, full.size());
    EXPECT_EQ(WideString(buffer.data(), kept), Widen(full.substr(0, kept))) << capacity;
    if (capacity > 0) {
      EXPECT_EQ(buffer[kept], QVWCHAR(0)) << capacity;
    }
    for (std::size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], QVWCHAR(0x5A5A)) << capacity;

    // The narrow instantiation cuts exactly as the C library does.
    std::vector<char> ours(capacity + 4, 'Z');
    std::vector<char> theirs(capacity + 4, 'Z');
    const std::size_t length = [&](char* out, std::size_t cap, ...) {
      va_list args;
      va_start(args, cap);
      const std::size_t r = qvp::text16::FormatBounded<char>(out, cap, format, args);
      va_end(args);
      return r;
    }(ours.data(), capacity, "name", 42, 2.345, 0xBEEFu);
    const int oracle = std::snprintf(capacity == 0 ? nullptr : theirs.data(), capacity, format, "name", 42, 2.345,
                                     0xBEEFu);
    EXPECT_EQ(static_cast<int>(length), oracle);
    EXPECT_EQ(ours, theirs) << capacity;
  }
  EXPECT_EQ(qvp::WideFormat(nullptr, 0, QV_T("%d%s"), 12345, QV_T("abc")), 8);
  EXPECT_EQ(qvp::WideFormat(nullptr, 10, QV_T("%d"), 12345), 5);  // a null buffer holds nothing
}

TEST(PrintfBounded, WideFieldsAreCountedWithoutBeingWritten) {
  QVWCHAR buffer[4] = {1, 1, 1, 1};
  EXPECT_EQ(qvp::WideFormat(buffer, 3, QV_T("%100000d|%-100000s|"), 5, QV_T("x")), 200002);
  EXPECT_EQ(WideString(buffer), QV_T("  "));
  EXPECT_EQ(buffer[3], QVWCHAR(1));
}

TEST(PrintfAppend, VeryLongOutputIsNotCut) {
  const WideString big(70000, QV_T('q'));
  WideString out = QV_T("head:");
  const QVWCHAR* format = QV_T("%s|%5000d|%.300f|%-40000s|");
  [&](const QVWCHAR* f, ...) {
    va_list args;
    va_start(args, f);
    qvp::WideFormatAppendV(out, f, args);
    va_end(args);
  }(format, big.c_str(), -7, 1e300, QV_T("tail"));
  const WideString fixed = Widen(Oracle("%.300f", 1e300));
  const WideString expected =
      QV_T("head:") + big + QV_T("|") + WideString(4998, QV_T(' ')) + QV_T("-7|") + fixed + QV_T("|") + QV_T("tail") + WideString(39996, QV_T(' ')) + QV_T("|");
  EXPECT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

// The engine into a WideTextBuffer, as wPrintf formats.
WideString IntoTextBuffer(bool& onHeap, const QVWCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  qvp::WideTextBuffer buffer;
  qvp::WideFormatToV(buffer, format, args);
  va_end(args);
  onHeap = buffer.OnHeap();
  const WideString text(buffer.Terminated());
  return text.size() == buffer.Count() ? text : QV_T("<count wrong>");
}

TEST(PrintfAppend, TheStackBufferAndItsHeapFallbackHoldTheWholeText) {
  // Every length around the inline storage, reached by a string, a fill, a
  // single code unit or a number.
  const std::size_t inlineUnits = qvp::WideTextBuffer::kInlineUnits;
  for (std::size_t n = inlineUnits - 4; n <= inlineUnits + 4; ++n) {
    const WideString text(n, QV_T('s'));
    // Each format takes the text, then an int: a code unit or a number.
    for (const QVWCHAR* format : {QV_T("%s"), QV_T("%s%c"), QV_T("%s%5d"), QV_T("%s%-9c|")}) {
      bool onHeap = false;
      const WideString got = IntoTextBuffer(onHeap, format, text.c_str(), 0x63);
      const WideString want = WideAppended(format, text.c_str(), 0x63);
      EXPECT_TRUE(got == want) << n << " " << qvp::WideToUtf8(format);
      EXPECT_EQ(onHeap, want.size() >= inlineUnits) << n;
    }
  }
  bool onHeap = false;
  EXPECT_TRUE(IntoTextBuffer(onHeap, QV_T("%70000d|%.300f"), 1, 1e300) == WideAppended(QV_T("%70000d|%.300f"), 1, 1e300));
  EXPECT_TRUE(onHeap);
}

TEST(PrintfLibraryFormats, TimerLines) {
  struct Row {
    const char* name1;
    const char* name2;
    int count;
    double values[4];
  };
  const Row rows[] = {
      {"Render", "Frame", 12, {0.5, 1.25, 0.875, 10.5}},
      {"", "", 0, {0.0, 0.0, 0.0, 0.0}},
      {"A name much longer than the forty-two columns given to it", "and a second one beyond thirty", -3,
       {-1.0005, 1e9, 123456.7895, 2.0004999}},
      {"x", "y", 99999, {0.0005, 0.0015, 0.0025, 999999.9995}},
  };
  Mismatches m;
  for (const Row& r : rows) {
    const WideString w1 = Widen(r.name1);
    const WideString w2 = Widen(r.name2);
    {
      const char* f = "%-42s - %-30s %5d                                   %9.3lf\r\n";
      const std::string want = Oracle(f, r.name1, r.name2, r.count, r.values[3]);
      m.Check(Narrow(f, r.name1, r.name2, r.count, r.values[3]) == want, "summary " + want);
      m.Check(WideBounded(Widen(f).c_str(), w1.c_str(), w2.c_str(), r.count, r.values[3]) == Widen(want),
              "wide summary " + want);
    }
    {
      const char* f = "  %40s - %-30s %5d  %9.3lf  %9.3lf  %9.3lf  %9.3lf\r\n";
      const std::string want =
          Oracle(f, r.name1, r.name2, r.count, r.values[0], r.values[1], r.values[2], r.values[3]);
      m.Check(Narrow(f, r.name1, r.name2, r.count, r.values[0], r.values[1], r.values[2], r.values[3]) == want,
              "detail " + want);
      m.Check(WideBounded(Widen(f).c_str(), w1.c_str(), w2.c_str(), r.count, r.values[0], r.values[1],
                          r.values[2], r.values[3]) == Widen(want),
              "wide detail " + want);
    }
    {
      const char* f = "%2d | %9.3lf | %s\r\n";
      const std::string want = Oracle(f, r.count, r.values[1], r.name1);
      m.Check(Narrow(f, r.count, r.values[1], r.name1) == want, "step " + want);
      m.Check(WideBounded(Widen(f).c_str(), r.count, r.values[1], w1.c_str()) == Widen(want), "wide step " + want);
    }
  }
  // A fixed line, so that the oracle itself is pinned down once.
  EXPECT_EQ(WideAppended(QV_T("%2d | %9.3lf | %s\r\n"), 3, 1.2345, QV_T("step")), QV_T(" 3 |     1.234 | step\r\n"));
}

TEST(PrintfLibraryFormats, NumberFields) {
  Mismatches m;
  for (uint32_t v : kInt32Values) {
    const int s = AsSigned(v);
    CheckAgainstOracle(m, "[%ld]", "[%d]", s);
    for (const char* f : {"%08X", "%04X", "%02X", " %08X", " %04X", " %02X"}) {
      CheckAgainstOracle(m, f, f, static_cast<unsigned>(v));
    }
    for (const char* f : {"%03d", "%05d", "%8d", " %d", " %05d", " %03d"}) CheckAgainstOracle(m, f, f, s);
  }
  const char* bits = " %d%d%d%d%d%d%d%d:%d%d%d%d%d%d%d%d";
  CheckAgainstOracle(m, bits, bits, 1, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0);
}

TEST(PrintfLibraryFormats, GuidText) {
  const char* f = "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X";
  Mismatches m;
  CheckAgainstOracle(m, f, f, 0x00112233u, 0x4455u, 0x6677u, 0x88u, 0x99u, 0xAAu, 0xBBu, 0xCCu, 0xDDu, 0xEEu, 0xFFu);
  CheckAgainstOracle(m, f, f, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
  CheckAgainstOracle(m, f, f, 0xFFFFFFFFu, 0xFFFFu, 0xFFFFu, 0xFFu, 0xFFu, 0xFFu, 0xFFu, 0xFFu, 0xFFu, 0xFFu, 0xFFu);
  EXPECT_EQ(WideAppended(Widen(f).c_str(), 0x00112233u, 0x4455u, 0x6677u, 0x88u, 0x99u, 0xAAu, 0xBBu, 0xCCu, 0xDDu,
                         0xEEu, 0xFFu),
            QV_T("00112233-4455-6677-8899-AABBCCDDEEFF"));
}

TEST(WideText, LengthCountsUpToTheZero) {
  EXPECT_EQ(qvp::WideLength(QV_T("")), 0u);
  EXPECT_EQ(qvp::WideLength(QV_T("abc")), 3u);
  const QVWCHAR inner[] = {QV_T('a'), 0, QV_T('b'), 0};
  EXPECT_EQ(qvp::WideLength(inner), 1u);
  EXPECT_EQ(qvp::WideLength(nullptr), 0u);
}

TEST(WideText, AppendCutsAtCapacity) {
  struct Case {
    const QVWCHAR* start;
    std::size_t capacity;
    const QVWCHAR* src;
    const QVWCHAR* expected;
  };
  const Case cases[] = {
      {QV_T("abc"), 8, QV_T("defgh"), QV_T("abcdefg")},   // cut: 7 units and the zero
      {QV_T("abc"), 9, QV_T("defgh"), QV_T("abcdefgh")},  // exact fit
      {QV_T("abc"), 20, QV_T("de"), QV_T("abcde")},
      {QV_T("abc"), 4, QV_T("de"), QV_T("abc")},  // already full
      {QV_T(""), 1, QV_T("de"), QV_T("")},
      {QV_T(""), 3, QV_T("de"), QV_T("de")},
      {QV_T("abc"), 8, QV_T(""), QV_T("abc")},
      {QV_T("abc"), 8, nullptr, QV_T("abc")},
  };
  for (const Case& c : cases) {
    std::vector<QVWCHAR> buffer(c.capacity + 4, QVWCHAR(0x5A5A));
    const WideString start(c.start);
    std::copy(start.begin(), start.end(), buffer.begin());
    buffer[start.size()] = 0;
    const std::size_t n = qvp::WideAppend(buffer.data(), c.capacity, c.src);
    EXPECT_EQ(n, WideString(c.expected).size()) << qvp::WideToUtf8(c.expected);
    EXPECT_EQ(WideString(buffer.data()), c.expected);
    for (std::size_t i = c.capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], QVWCHAR(0x5A5A));
  }
  // No terminator within capacity: nothing is read or written past it.
  QVWCHAR full[4] = {QV_T('w'), QV_T('x'), QV_T('y'), QV_T('z')};
  EXPECT_EQ(qvp::WideAppend(full, 3, QV_T("q")), 3u);
  EXPECT_EQ(full[3], QV_T('z'));
  EXPECT_EQ(qvp::WideAppend(full, 0, QV_T("q")), 0u);
  EXPECT_EQ(qvp::WideAppend(nullptr, 0, QV_T("q")), 0u);
}

TEST(WideText, Utf8OfEdgeCodeUnits) {
  struct Case {
    std::vector<QVWCHAR> units;  // without the zero
    std::string utf8;
  };
  const Case cases[] = {
      {{}, ""},
      {{0x41}, "A"},
      {{0x7F}, "\x7F"},
      {{0x80}, "\xC2\x80"},
      {{0x7FF}, "\xDF\xBF"},
      {{0x800}, "\xE0\xA0\x80"},
      {{0x20AC}, "\xE2\x82\xAC"},
      {{0xFFFF}, "\xEF\xBF\xBF"},
      {{0xD800, 0xDC00}, "\xF0\x90\x80\x80"},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      // Lone surrogates become U+FFFD, one for each.
      {{0xD800}, "\xEF\xBF\xBD"},
      {{0xD800, 0x41}, "\xEF\xBF\xBD" "A"},
      {{0xDC00}, "\xEF\xBF\xBD"},
      {{0x41, 0xDFFF, 0x42}, "A\xEF\xBF\xBD" "B"},
      {{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {{0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {{0xDBFF, 0xDBFF}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    WideString text(c.units.begin(), c.units.end());
    EXPECT_EQ(qvp::WideToUtf8(text.c_str()), c.utf8) << Printable(c.utf8);
  }
  EXPECT_EQ(qvp::WideToUtf8(nullptr), "");
}

TEST(WideText, Utf8OfEveryCodePointMatchesTheSystem) {
  // Every scalar value once, converted by the system (iconv, or Windows'
  // WideCharToMultiByte) as the oracle.
  WideString text;
  for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      text.push_back(static_cast<QVWCHAR>(cp));
    } else {
      text.push_back(static_cast<QVWCHAR>(0xD800 + ((cp - 0x10000) >> 10)));
      text.push_back(static_cast<QVWCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  std::string expected;
  ASSERT_TRUE(orbotest::SystemUtf8(text.data(), text.size(), expected));
  EXPECT_TRUE(qvp::WideToUtf8(text.c_str()) == expected);
}

// ---- The fixed notation, on the timers' own precisions ----------------------
// Each of these checks holds the engine's exact digits against the C library's
// snprintf, which for the fixed notation is exact on glibc and on mingw-w64
// alike. The other conversions and the long precisions follow below.

// snprintf into a buffer that always suffices here (a fixed double with 17
// decimals and a field of 400 stay below 420 units, three of them below 1100).
std::string SnprintfText(const char* format, ...) {
  char buffer[1100];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) return "<snprintf failed>";
  return std::string(buffer, static_cast<std::size_t>(n));
}

// The narrow engine into a bounded buffer, as the 16-bit functions use it.
std::string EngineText(const char* format, ...) {
  char buffer[1100];
  va_list args;
  va_start(args, format);
  const std::size_t n = qvp::text16::FormatBounded<char>(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n >= sizeof buffer) return "<engine output too long>";
  return std::string(buffer, n);
}

std::string Hex(double v) { return SnprintfText("%a", v); }

// An exact tie where the C library rounds ties away from zero: there the
// engine's ties to even are held against the table of
// PrintfFixed.TiesRoundToEvenAndSignsSurviveAsInSnprintf only.
bool SkipTieForTheOracle(double v, int decimals) {
  return orbotest::OracleDepartures().tiesRoundAwayFromZero && orbotest::IsExactFixedTie(v, decimals);
}

// The doubles of the fixed-notation sweep, from one seed, in six kinds:
// random bit patterns (every exponent), subnormals, decimal fractions as a
// host computes them, exact ties of a random precision 0..17, the neighbours
// of such ties, and stopwatch-like readings near thousandths.
double SweepValue(std::mt19937_64& rng, unsigned kind) {
  switch (kind % 6) {
    case 0:
      for (;;) {
        const uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) return v;
      }
    case 1: {
      const uint64_t bits = (rng() & 0x800FFFFFFFFFFFFFull);
      double v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
    case 2: {
      const uint64_t digits = rng() % 16 + 1;
      uint64_t limit = 1;
      for (uint64_t k = 0; k < digits; ++k) limit *= 10;
      const double k = static_cast<double>(rng() % limit);
      const int scale = static_cast<int>(rng() % 19);
      const double v = k / std::pow(10.0, scale);
      return rng() % 2 == 0 ? v : -v;
    }
    case 3:
    case 4: {
      // q / 2^(p + 1) with q odd is exactly halfway between two numbers of
      // p decimals, and every such tie has this form.
      const int p = static_cast<int>(rng() % 18);
      const unsigned bitsOfQ = static_cast<unsigned>(rng() % 53) + 1;
      const uint64_t q = ((rng() & ((uint64_t{1} << bitsOfQ) - 1)) | (uint64_t{1} << (bitsOfQ - 1))) | 1u;
      double v = std::ldexp(static_cast<double>(q), -(p + 1));
      if (kind % 6 == 4) v = std::nextafter(v, rng() % 2 == 0 ? 0.0 : HUGE_VAL);
      return rng() % 2 == 0 ? v : -v;
    }
    default: {
      const double thousandths = static_cast<double>(rng() % 1000000000u);
      const double offsets[] = {0.0, 0.5, 0.4999999, 0.5000001};
      return (thousandths + offsets[rng() % 4]) / 1000.0;
    }
  }
}

TEST(PrintfFixed, EveryPrecisionUpTo17MatchesSnprintfOnSeededRandomDoubles) {

  std::mt19937_64 rng(0x51A7E5EEDull);
  Mismatches m;
  constexpr unsigned kValues = 1u << 17;  // times 18 precisions
  for (unsigned i = 0; i < kValues; ++i) {
    const double v = SweepValue(rng, i);
    for (int precision = 0; precision <= 17; ++precision) {
      if (SkipTieForTheOracle(v, precision)) continue;
      const std::string want = SnprintfText("%.*f", precision, v);
      m.Check(EngineText("%.*f", precision, v) == want,
              "%." + std::to_string(precision) + "f of " + Hex(v) + ": want " + want);
    }
    if (!SkipTieForTheOracle(v, 6)) m.Check(EngineText("%f", v) == SnprintfText("%f", v), "%f of " + Hex(v));
  }
}

TEST(PrintfFixed, FlagsWidthsAndCaseMatchSnprintfOnSeededRandomDoubles) {

  std::mt19937_64 rng(0xF1A65ull);
  const std::vector<std::string> flagSets = FlagSets("-+ #0");
  Mismatches m;
  for (unsigned i = 0; i < (1u << 16); ++i) {
    const double v = SweepValue(rng, i);
    std::string format = "%" + flagSets[rng() % flagSets.size()];
    if (rng() % 2 == 0) format += std::to_string(rng() % 40);
    if (rng() % 8 != 0) format += "." + std::to_string(rng() % 18);
    if (rng() % 2 == 0) format += "l";
    format += rng() % 2 == 0 ? "f" : "F";
    const std::size_t point = format.find('.');
    if (SkipTieForTheOracle(v, point == std::string::npos ? 6 : std::atoi(format.c_str() + point + 1))) continue;
    const std::string want = SnprintfText(format.c_str(), v);
    m.Check(EngineText(format.c_str(), v) == want, "\"" + format + "\" of " + Hex(v) + ": want [" + want + "]");
  }
}

TEST(PrintfFixed, SixteenBitLinesMatchSnprintfOnSeededRandomDoubles) {
  // The timer lines' own conversion, through the 16-bit functions.
  std::mt19937_64 rng(0x9D3ull);
  Mismatches m;
  for (unsigned i = 0; i < (1u << 15); ++i) {
    const double v = SweepValue(rng, i);
    if (SkipTieForTheOracle(v, 3) || SkipTieForTheOracle(v, 5) || SkipTieForTheOracle(v, 0)) continue;
    QVWCHAR buffer[1100];
    const int n = qvp::WideFormat(buffer, 1100, QV_T("%9.3lf|%-12.5f|%+.0F"), v, v, v);
    const std::string want = SnprintfText("%9.3f|%-12.5f|%+.0F", v, v, v);
    m.Check(n >= 0 && WideString(buffer, static_cast<std::size_t>(n)) == Widen(want), "lines of " + Hex(v) + ": want " + want);
  }
}

TEST(PrintfFixed, TiesRoundToEvenAndSignsSurviveAsInSnprintf) {
  struct Case {
    double value;
    int precision;
    const char* text;
  };
  const Case cases[] = {
      {0.0625, 3, "0.062"},      // an exact binary tie: to the even neighbour
      {0.1875, 3, "0.188"},      // and here up, to the even one
      {2.0625, 3, "2.062"},
      {0.5, 0, "0"},
      {1.5, 0, "2"},
      {2.5, 0, "2"},
      {-0.5, 0, "-0"},
      {-2.5, 0, "-2"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {std::ldexp(1.0, -18), 17, "0.00000381469726562"},  // 2^-18 ends in ...625
      {1.0005, 3, "1.000"},      // just below the half: 1.000499999...
      {0.0005, 3, "0.001"},      // just above: 0.000500000...01
      {2.675, 2, "2.67"},
      {0.1, 17, "0.10000000000000001"},
      {0.0, 3, "0.000"},
      {-0.0, 3, "-0.000"},
      {-0.0, 0, "-0"},
      {-0.0001, 3, "-0.000"},    // a negative that rounds to zero keeps its sign
      {5e-324, 17, "0.00000000000000000"},
      {-5e-324, 0, "-0"},
      {DBL_MIN, 3, "0.000"},
      {1e21, 0, "1000000000000000000000"},
      {1e23, 0, "99999999999999991611392"},
      {9007199254740993.0, 1, "9007199254740992.0"},  // 2^53 + 1 is not a double
      {123456.7895, 3, "123456.789"},                   // stored just below the half
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineText("%.*f", c.precision, c.value), c.text) << Hex(c.value) << " at " << c.precision;
    if (!SkipTieForTheOracle(c.value, c.precision)) {
      EXPECT_EQ(SnprintfText("%.*f", c.precision, c.value), c.text) << "the C library, " << Hex(c.value);
    }
    EXPECT_EQ(WideAppended(QV_T("%.*lf"), c.precision, c.value), Widen(c.text)) << Hex(c.value);
  }
  // The extremes print every integer digit.
  for (double v : {DBL_MAX, -DBL_MAX, std::ldexp(1.0, 1023), 1e308}) {
    for (int precision : {0, 3, 17}) {
      EXPECT_EQ(EngineText("%.*f", precision, v), SnprintfText("%.*f", precision, v)) << Hex(v);
      EXPECT_EQ(EngineText("%+#0400.*F", precision, v), SnprintfText("%+#0400.*F", precision, v)) << Hex(v);
    }
  }
  EXPECT_EQ(EngineText("%#.0f|% .0f|%+.0f|%#f", 3.0, 3.0, -0.0, 0.5), "3.| 3|-0|0.500000");
  EXPECT_EQ(EngineText("[%08.3f][%-8.3f][%+08.2F]", -1.5, -1.5, 2.005), "[-001.500][-1.500  ][+0002.00]");
}

TEST(PrintfFixed, PointStaysAPointUnderACommaLocale) {
  // No conversion asks the C library, whose point follows LC_NUMERIC: a host
  // that switches to such a locale still gets "1.500".
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "German_Germany.1252"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr && SnprintfText("%.1f", 1.5) == "1,5") {
      comma = name;
      break;
    }
  }
  if (comma == nullptr) {
    std::setlocale(LC_NUMERIC, saved.c_str());
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  const std::string engine = EngineText("%9.3lf|%.0f|%#.0f|%.17f|%.2e|%g|%#.0e|%a", 1.5, 2.5, 2.0, 0.1, 1.5, 0.25,
                                        3.0, 1.5);
  const WideString wide = WideAppended(QV_T("%9.3lf"), -1.5);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(engine, "    1.500|2|2.|0.10000000000000001|1.50e+00|0.25|3.e+00|0x1.8p+0") << comma;
  EXPECT_EQ(wide, QV_T("   -1.500")) << comma;
}

}  // namespace
