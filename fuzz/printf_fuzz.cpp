// Fuzz target: the printf engine. Each input is a run of pieces, each a
// literal text around one conversion with random flags, width, precision,
// size and argument. The oracle is the C library's snprintf for the narrow
// instantiation (growing and bounded), and the narrow result widened for the
// 16-bit instantiation and for WideFormat. 16-bit text beyond ASCII (other
// planes' surrogate pairs, unpaired halves, the whole 16-bit range in %c),
// which neither the narrow engine nor the C library can spell, is checked
// against an expectation built here unit by unit.
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "platform/text16/PrintfEngine.h"
#include "platform/text16/Text16.h"

namespace {

using orbofuzz::FuzzInput;
using qvp::WideString;

enum class Class { Integer, Double, String, CodeUnit, Pointer, Percent };

struct Conversion {
  char letter;
  Class kind;
};

const Conversion kConversions[] = {
    {'d', Class::Integer}, {'i', Class::Integer}, {'u', Class::Integer},  {'x', Class::Integer},
    {'X', Class::Integer}, {'o', Class::Integer}, {'e', Class::Double},   {'E', Class::Double},
    {'f', Class::Double},  {'F', Class::Double},  {'g', Class::Double},   {'G', Class::Double},
    {'a', Class::Double},  {'A', Class::Double},  {'s', Class::String},   {'c', Class::CodeUnit},
    {'p', Class::Pointer}, {'%', Class::Percent},
};

// A size prefix of the engine and what the C library needs for the same bits.
struct SizePrefix {
  const char* engine;
  const char* oracle;
  bool wide;  // 64-bit argument
};
// h, l and I32 are all 32 bits here; glibc's h would cut to 16 and its l read 64.
const SizePrefix kIntegerSizes[] = {{"", "", false},   {"h", "", false},     {"l", "", false}, {"I32", "", false},
                                    {"ll", "ll", true}, {"I64", "ll", true}, {"hh", "hh", false}};
const SizePrefix kDoubleSizes[] = {{"", "", false}, {"l", "", false}};
// s and c take the engine's own code unit with no size, l or w, a narrow one with h.
const SizePrefix kTextSizes[] = {{"", "", false}, {"h", "", false}, {"l", "", false}, {"w", "", false}};

const char kFlags[] = {'-', '+', ' ', '#', '0'};

const double kInterestingDoubles[] = {0.0,    -0.0,   1.0,     -1.5,    0.1,     2.5,    0.125,
                                      1e21,   1e-300, 5e-324,  1.7976931348623157e308, 9.9999995,
                                      123456.789, 0.5, 1e15, 999.9999};

// One conversion and the literal text around it, in format form (with %%)
// and in the form it prints.
struct Piece {
  std::string leadFormat, leadText, trailFormat, trailText;
  std::string directive;  // flags, width and precision, '*' where an argument gives them
  std::string flags, widthText;  // the directive's flags, and its width as written
  const SizePrefix* size = nullptr;
  Conversion conversion{'d', Class::Integer};
  bool widthStar = false, precisionStar = false;
  int width = 0, precision = 0;
  bool hasPrecision = false;
  bool left = false;
};

void Literal(FuzzInput& in, std::string& format, std::string& text) {
  const std::size_t n = in.Below(7);
  for (std::size_t i = 0; i < n; ++i) {
    char c = static_cast<char>(in.Byte());
    if (c == '\0') c = 'z';
    format.push_back(c);
    text.push_back(c);
    if (c == '%') format.push_back('%');
  }
}

Piece MakePiece(FuzzInput& in) {
  Piece p;
  Literal(in, p.leadFormat, p.leadText);
  p.conversion = in.Pick(kConversions);
  const Class kind = p.conversion.kind;
  const std::size_t flags = in.Below(5);
  for (std::size_t i = 0; i < flags; ++i) {
    const char f = in.Pick(kFlags);
    p.directive.push_back(f);
    p.flags.push_back(f);
    if (f == '-') p.left = true;
  }
  // Stars take arguments; a % conversion is given none.
  switch (in.Below(kind == Class::Percent ? 2 : 3)) {
    case 1:
      p.width = in.Between(1, 400);
      p.widthText = std::to_string(p.width);
      p.directive += p.widthText;
      break;
    case 2:
      p.widthStar = true;
      p.width = in.Between(-400, 400);
      p.widthText = "*";
      p.directive.push_back('*');
      break;
    default:
      break;
  }
  switch (in.Below(kind == Class::Percent ? 3 : 4)) {
    case 1:
      p.hasPrecision = true;
      p.directive.push_back('.');
      break;
    case 2:
      p.hasPrecision = true;
      p.precision = in.Between(0, 400);
      p.directive += "." + std::to_string(p.precision);
      break;
    case 3:
      p.precisionStar = true;
      p.precision = in.Between(-50, 400);
      p.hasPrecision = p.precision >= 0;
      p.directive += ".*";
      break;
    default:
      break;
  }
  static const SizePrefix kNone = {"", "", false};
  switch (kind) {
    case Class::Integer: p.size = &in.Pick(kIntegerSizes); break;
    case Class::Double: p.size = &in.Pick(kDoubleSizes); break;
    case Class::String:
    case Class::CodeUnit: p.size = &in.Pick(kTextSizes); break;
    case Class::Pointer:
    case Class::Percent: p.size = &kNone; break;
  }
  Literal(in, p.trailFormat, p.trailText);
  return p;
}

std::string Describe(const Piece& p, const std::string& format) {
  std::string out = "format [" + orbofuzz::Show(format) + "]";
  if (p.widthStar) out += " width " + std::to_string(p.width);
  if (p.precisionStar) out += " precision " + std::to_string(p.precision);
  return out;
}

WideString Widen(const std::string& text) {
  WideString out;
  for (char c : text) out.push_back(static_cast<QVWCHAR>(static_cast<unsigned char>(c)));
  return out;
}

// The C library's whole output and its length.
template <typename... Args>
std::string Oracle(const std::string& format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format.c_str(), args...);
  FUZZ_CHECK(n >= 0, "the oracle failed on [" + format + "]");
  std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
  std::snprintf(buffer.data(), buffer.size(), format.c_str(), args...);
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

template <typename Char>
std::basic_string<Char> EngineAppend(const Char* format, ...) {
  va_list args;
  va_start(args, format);
  std::basic_string<Char> out;
  qvp::text16::FormatAppend<Char>(out, format, args);
  va_end(args);
  return out;
}

std::size_t EngineBounded(char* buffer, std::size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::size_t n = qvp::text16::FormatBounded<char>(buffer, capacity, format, args);
  va_end(args);
  return n;
}

// Bounded output into capacity code units and one guard unit behind them.
template <typename... Args>
void CheckBounded(const std::string& format, const std::string& oracleFormat, const std::string& expected,
                  std::size_t capacity, const std::string& what, Args... args) {
  std::vector<char> ours(capacity + 1, 'Z');
  std::vector<char> theirs(capacity + 1, 'Z');
  const std::size_t n = EngineBounded(capacity == 0 ? nullptr : ours.data(), capacity, format.c_str(), args...);
  FUZZ_CHECK(n == expected.size(), "bounded length " + std::to_string(n) + " of " + what);
  if (!oracleFormat.empty()) {
    std::snprintf(capacity == 0 ? nullptr : theirs.data(), capacity, oracleFormat.c_str(), args...);
    FUZZ_CHECK(ours == theirs, "bounded text of " + what + " at capacity " + std::to_string(capacity));
  } else if (capacity > 0) {
    const std::size_t kept = expected.size() < capacity - 1 ? expected.size() : capacity - 1;
    FUZZ_CHECK(std::string(ours.data(), kept) == expected.substr(0, kept) && ours[kept] == '\0',
               "bounded text of " + what);
  }
  FUZZ_CHECK(ours[capacity] == 'Z', "bounded write past the capacity of " + what);
}

void CheckWide(const WideString& got, const std::string& narrow, const std::string& what) {
  FUZZ_CHECK(got == Widen(narrow), "16-bit engine differs from the narrow one: " + what + " got [" +
                                       orbofuzz::Show(got) + "] narrow [" + orbofuzz::Show(narrow) + "]");
}

template <typename... Args>
void CheckWideBounded(const WideString& expected, std::size_t capacity, const WideString& format,
                      const std::string& what, Args... args) {
  std::vector<QVWCHAR> buffer(capacity + 1, QVWCHAR(0x5A5A));
  const int n = qvp::WideFormat(capacity == 0 ? nullptr : buffer.data(), capacity, format.c_str(), args...);
  FUZZ_CHECK(n == static_cast<int>(expected.size()), "WideFormat length of " + what);
  if (capacity > 0) {
    const std::size_t kept = expected.size() < capacity - 1 ? expected.size() : capacity - 1;
    FUZZ_CHECK(WideString(buffer.data(), kept) == expected.substr(0, kept) && buffer[kept] == 0,
               "WideFormat text of " + what);
  }
  FUZZ_CHECK(buffer[capacity] == QVWCHAR(0x5A5A), "WideFormat wrote past its capacity: " + what);
}

// The narrow engine against snprintf (or against `fixed` when the C library
// spells the conversion differently), then the 16-bit engine against it.
template <typename Narrow, typename Wide>
void CheckPiece(FuzzInput& in, const Piece& p, const std::string& oracleFormat, const std::string* fixed,
                Narrow narrowArg, Wide wideArg) {
  const std::string format = p.leadFormat + "%" + p.directive + p.size->engine + p.conversion.letter + p.trailFormat;
  const std::string what = Describe(p, format);
  const std::size_t capacity = in.Below(64);
  auto run = [&](auto... args) {
    const std::string narrow = EngineAppend<char>(format.c_str(), args...);
    const std::string expected = fixed != nullptr ? *fixed : Oracle(oracleFormat, args...);
    FUZZ_CHECK(narrow == expected, "narrow engine " + what + " got [" + orbofuzz::Show(narrow) + "] want [" +
                                       orbofuzz::Show(expected) + "]");
    CheckBounded(format, fixed != nullptr ? std::string() : oracleFormat, expected, capacity, what, args...);
    return narrow;
  };
  auto runWide = [&](const std::string& narrow, auto... args) {
    const WideString wideFormat = Widen(format);
    CheckWide(EngineAppend<QVWCHAR>(wideFormat.c_str(), args...), narrow, what);
    CheckWideBounded(Widen(narrow), capacity, wideFormat, what, args...);
  };
  std::string narrow;
  if (p.widthStar && p.precisionStar) {
    narrow = run(p.width, p.precision, narrowArg);
    runWide(narrow, p.width, p.precision, wideArg);
  } else if (p.widthStar) {
    narrow = run(p.width, narrowArg);
    runWide(narrow, p.width, wideArg);
  } else if (p.precisionStar) {
    narrow = run(p.precision, narrowArg);
    runWide(narrow, p.precision, wideArg);
  } else {
    narrow = run(narrowArg);
    runWide(narrow, wideArg);
  }
}

// A piece whose conversion takes no argument (%%): only literal text and a %.
void CheckPercent(FuzzInput& in, const Piece& p) {
  const std::string format = p.leadFormat + "%" + p.directive + "%" + p.trailFormat;
  const std::string what = Describe(p, format);
  const std::string expected = Oracle(format, 0);
  const std::string narrow = EngineAppend<char>(format.c_str(), 0);
  FUZZ_CHECK(narrow == expected, "narrow engine " + what + " got [" + orbofuzz::Show(narrow) + "]");
  const std::size_t capacity = in.Below(32);
  CheckBounded(format, format, expected, capacity, what, 0);
  const WideString wideFormat = Widen(format);
  CheckWide(EngineAppend<QVWCHAR>(wideFormat.c_str(), 0), narrow, what);
  CheckWideBounded(Widen(narrow), capacity, wideFormat, what, 0);
}

// %p: upper-case hex digits zero-padded to the pointer's width, then the
// width with blanks; the C library's own %p looks different.
std::string PointerText(const Piece& p, uintptr_t value) {
  const int digits = static_cast<int>(sizeof(void*) * 2);
  char hex[40];
  std::snprintf(hex, sizeof hex, "%0*" PRIXPTR, digits, value);
  int width = p.width;
  bool left = p.left;
  if (p.widthStar && width < 0) {
    left = true;
    width = -width;
  }
  std::string field(hex);
  if (width > digits) {
    const std::string pad(static_cast<std::size_t>(width - digits), ' ');
    field = left ? field + pad : pad + field;
  }
  return p.leadText + field + p.trailText;
}

// '#' g with P significant digits takes the scientific form when that form's
// exponent X is below -4 or at least P, and is then, by C99's definition, e
// with precision P - 1. glibc drops the zeros that '#' keeps when rounding
// carried into that form ("%#g" of 999999.5 is "1.e+06", not "1.00000e+06"),
// so the oracle of such a piece is glibc's e, which is exact.
bool AlternateGeneralInScientificForm(const Piece& p, double v, std::string& expected) {
  const char letter = p.conversion.letter;
  if ((letter != 'g' && letter != 'G') || p.flags.find('#') == std::string::npos || !std::isfinite(v)) return false;
  const int significant = !p.hasPrecision ? 6 : (p.precision == 0 ? 1 : p.precision);
  const std::string digits = Oracle("%." + std::to_string(significant - 1) + "e", v);
  const int exponent = std::atoi(digits.c_str() + digits.find('e') + 1);
  if (exponent >= -4 && exponent < significant) return false;
  const std::string format = p.leadFormat + "%" + p.flags + p.widthText + "." + std::to_string(significant - 1) +
                             (letter == 'g' ? "e" : "E") + p.trailFormat;
  expected = p.widthStar ? Oracle(format, p.width, v) : Oracle(format, v);
  return true;
}

// One code unit of 16-bit text, from every range that matters: ASCII, the
// rest of the basic plane, and either half of a surrogate pair.
QVWCHAR WideUnit(FuzzInput& in) {
  switch (in.Below(5)) {
    case 0: return static_cast<QVWCHAR>(in.Between(0x20, 0x7E));
    case 1: return static_cast<QVWCHAR>(in.Between(0x80, 0xD7FF));
    case 2: return static_cast<QVWCHAR>(in.Between(0xE000, 0xFFFF));
    case 3: return static_cast<QVWCHAR>(in.Between(0xD800, 0xDBFF));
    default: return static_cast<QVWCHAR>(in.Between(0xDC00, 0xDFFF));
  }
}

// Text of 16-bit units: whole surrogate pairs, and halves on their own.
WideString WideText(FuzzInput& in) {
  WideString text;
  const std::size_t n = in.Below(40);
  while (text.size() < n) {
    const QVWCHAR unit = WideUnit(in);
    text.push_back(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF && in.Bool()) text.push_back(static_cast<QVWCHAR>(in.Between(0xDC00, 0xDFFF)));
  }
  return text;
}

// What the engine must print for %s or %c of 16-bit text: precision and
// width count code units, a pair is two, and nothing is changed or checked.
WideString WideExpected(const Piece& p, const WideString& field) {
  int width = p.width;
  bool left = p.left;
  if (p.widthStar && width < 0) {
    left = true;
    width = -width;
  }
  WideString out = Widen(p.leadText);
  const std::size_t pad = static_cast<std::size_t>(width) > field.size() ? static_cast<std::size_t>(width) - field.size() : 0;
  if (!left) out.append(pad, QVWCHAR(' '));
  out += field;
  if (left) out.append(pad, QVWCHAR(' '));
  return out + Widen(p.trailText);
}

template <typename... Args>
void CheckWideOnly(FuzzInput& in, const Piece& p, const WideString& expected, Args... args) {
  const std::string format = p.leadFormat + "%" + p.directive + p.size->engine + p.conversion.letter + p.trailFormat;
  const std::string what = Describe(p, format);
  const WideString wideFormat = Widen(format);
  const WideString got = EngineAppend<QVWCHAR>(wideFormat.c_str(), args...);
  FUZZ_CHECK(got == expected, "16-bit text " + what + " got [" + orbofuzz::Show(got) + "] want [" +
                                  orbofuzz::Show(expected) + "]");
  CheckWideBounded(expected, in.Below(64), wideFormat, what, args...);
}

template <typename Arg>
void CheckWideWithStars(FuzzInput& in, const Piece& p, const WideString& expected, Arg arg) {
  if (p.widthStar && p.precisionStar) {
    CheckWideOnly(in, p, expected, p.width, p.precision, arg);
  } else if (p.widthStar) {
    CheckWideOnly(in, p, expected, p.width, arg);
  } else if (p.precisionStar) {
    CheckWideOnly(in, p, expected, p.precision, arg);
  } else {
    CheckWideOnly(in, p, expected, arg);
  }
}

void OneWidePiece(FuzzInput& in) {
  Piece p = MakePiece(in);
  // s and c of the engine's own unit: no size, l or w.
  static const SizePrefix kOwnUnit[] = {{"", "", false}, {"l", "", false}, {"w", "", false}};
  p.size = &in.Pick(kOwnUnit);
  if (in.Bool()) {
    p.conversion = Conversion{'s', Class::String};
    const WideString text = WideText(in);
    const std::size_t n = p.hasPrecision && static_cast<std::size_t>(p.precision) < text.size()
                              ? static_cast<std::size_t>(p.precision)
                              : text.size();
    // Exactly n units and no terminator when the precision cuts: the engine
    // must not read past it.
    std::vector<QVWCHAR> argument(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    if (n == text.size()) argument.push_back(0);
    const QVWCHAR* arg = argument.empty() ? QV_T("") : argument.data();
    CheckWideWithStars(in, p, WideExpected(p, text.substr(0, n)), arg);
  } else {
    p.conversion = Conversion{'c', Class::CodeUnit};
    // The argument is an int; the low 16 bits are the unit.
    const uint32_t high = in.Bool() ? static_cast<uint32_t>(in.U16()) << 16 : 0u;
    const QVWCHAR unit = WideUnit(in);
    const int arg = static_cast<int>(static_cast<int32_t>(high | unit));
    CheckWideWithStars(in, p, WideExpected(p, WideString(1, unit)), arg);
  }
}

void OnePiece(FuzzInput& in) {
  const Piece p = MakePiece(in);
  const std::string oracleFormat =
      p.leadFormat + "%" + p.directive + p.size->oracle + p.conversion.letter + p.trailFormat;
  switch (p.conversion.kind) {
    case Class::Integer: {
      const bool isSigned = p.conversion.letter == 'd' || p.conversion.letter == 'i';
      if (p.size->wide) {
        const uint64_t bits = in.U64();
        if (isSigned) {
          const long long v = static_cast<long long>(bits);
          CheckPiece(in, p, oracleFormat, nullptr, v, v);
        } else {
          const unsigned long long v = bits;
          CheckPiece(in, p, oracleFormat, nullptr, v, v);
        }
      } else {
        const uint32_t bits = in.U32();
        if (isSigned) {
          const int v = static_cast<int>(static_cast<int32_t>(bits));
          CheckPiece(in, p, oracleFormat, nullptr, v, v);
        } else {
          const unsigned v = bits;
          CheckPiece(in, p, oracleFormat, nullptr, v, v);
        }
      }
      break;
    }
    case Class::Double: {
      const double v = in.Bool() ? in.Pick(kInterestingDoubles) * (in.Bool() ? -1.0 : 1.0) : in.Double();
      std::string alternateGeneral;
      if (AlternateGeneralInScientificForm(p, v, alternateGeneral)) {
        CheckPiece(in, p, oracleFormat, &alternateGeneral, v, v);
      } else {
        CheckPiece(in, p, oracleFormat, nullptr, v, v);
      }
      break;
    }
    case Class::String: {
      std::string text;
      const std::size_t n = in.Below(48);
      for (std::size_t i = 0; i < n; ++i) {
        const char c = static_cast<char>(in.Byte());
        text.push_back(c == '\0' ? 'q' : c);
      }
      // Exactly sized copies without a terminator where the precision allows
      // it: the engine must stop reading at the precision.
      const bool cut = p.hasPrecision && static_cast<std::size_t>(p.precision) < text.size();
      std::vector<char> narrow(text.begin(), text.end());
      if (cut) {
        narrow.resize(static_cast<std::size_t>(p.precision));
      } else {
        narrow.push_back('\0');
      }
      WideString wideText = Widen(text);
      std::vector<QVWCHAR> wide(wideText.begin(), wideText.end());
      if (cut) {
        wide.resize(static_cast<std::size_t>(p.precision));
      } else {
        wide.push_back(0);
      }
      const char* narrowArg = narrow.empty() ? "" : narrow.data();
      const QVWCHAR* wideArg = wide.empty() ? QV_T("") : wide.data();
      // The oracle always gets a terminated copy.
      const std::string expected = p.widthStar && p.precisionStar ? Oracle(oracleFormat, p.width, p.precision, text.c_str())
                                   : p.widthStar                  ? Oracle(oracleFormat, p.width, text.c_str())
                                   : p.precisionStar              ? Oracle(oracleFormat, p.precision, text.c_str())
                                                                  : Oracle(oracleFormat, text.c_str());
      if (std::string(p.size->engine) == "h") {
        CheckPiece(in, p, oracleFormat, &expected, narrowArg, narrowArg);
      } else {
        CheckPiece(in, p, oracleFormat, &expected, narrowArg, wideArg);
      }
      break;
    }
    case Class::CodeUnit: {
      const uint32_t raw = in.U32();
      // The narrow engine keeps the low 8 bits, the 16-bit one the low 16 (%c)
      // or 8 (%hc): give the 16-bit engine a unit that both keep alike.
      const int narrowArg = static_cast<int>(static_cast<int32_t>(raw));
      const int wideArg = static_cast<int>(raw & 0xFFu);
      CheckPiece(in, p, oracleFormat, nullptr, narrowArg, wideArg);
      break;
    }
    case Class::Pointer: {
      const uintptr_t bits = static_cast<uintptr_t>(in.U64());
      const void* pointer = reinterpret_cast<const void*>(bits);
      const std::string expected = PointerText(p, bits);
      CheckPiece(in, p, oracleFormat, &expected, pointer, pointer);
      break;
    }
    case Class::Percent:
      CheckPercent(in, p);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  for (int piece = 0; piece < 8 && in.More(); ++piece) {
    if (in.Below(4) == 0) {
      OneWidePiece(in);
    } else {
      OnePiece(in);
    }
  }
  return 0;
}
