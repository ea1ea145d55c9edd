// One conversion's field for the printf engine: its directive, and the padding
// of a text to the width, written once over the code unit.
#ifndef ORBODAREDI_PRINTFFIELD_H
#define ORBODAREDI_PRINTFFIELD_H

#include <cstddef>
#include <type_traits>

namespace qvp {
namespace text16 {
namespace detail {

// What one conversion asks for, after the % and before the conversion letter.
struct Directive {
  bool left = false;      // '-'
  bool plus = false;      // '+'
  bool space = false;     // ' '
  bool alternate = false; // '#'
  bool zero = false;      // '0'
  bool widthStar = false;
  bool precisionStar = false;
  bool hasPrecision = false;
  std::size_t width = 0;
  std::size_t precision = 0;
};

// Converts a narrow code unit to the engine's one without sign extension.
template <typename Char>
Char FromNarrow(char c) {
  return static_cast<Char>(static_cast<unsigned char>(c));
}

template <typename Char, typename Sink>
void PadLeft(Sink& sink, const Directive& directive, std::size_t length) {
  if (!directive.left && directive.width > length) sink.Fill(Char(' '), directive.width - length);
}

template <typename Char, typename Sink>
void PadRight(Sink& sink, const Directive& directive, std::size_t length) {
  if (directive.left && directive.width > length) sink.Fill(Char(' '), directive.width - length);
}

// Puts out n units of narrow ASCII text, widened in blocks.
template <typename Char, typename Sink>
void PutNarrow(Sink& sink, const char* text, std::size_t n) {
  if (std::is_same<Char, char>::value) {
    sink.Put(reinterpret_cast<const Char*>(text), n);
    return;
  }
  Char block[64];
  while (n > 0) {
    const std::size_t step = n < sizeof block / sizeof block[0] ? n : sizeof block / sizeof block[0];
    for (std::size_t i = 0; i < step; ++i) block[i] = FromNarrow<Char>(text[i]);
    sink.Put(block, step);
    text += step;
    n -= step;
  }
}

// A piece of narrow text of a number's field.
struct Piece {
  const char* text;
  std::size_t length;
};

// The text of a number: a prefix (sign, 0x) after which the 0 flag pads, the
// pieces, zeros that a long precision adds, and a tail (the exponent).
struct NumberField {
  char prefix[3];
  std::size_t prefixLength = 0;
  Piece pieces[4];
  std::size_t pieceCount = 0;
  std::size_t zeros = 0;
  char tail[8];
  std::size_t tailLength = 0;

  void Prefix(char c) { prefix[prefixLength++] = c; }
  void Add(const char* text, std::size_t length) {
    if (length > 0) pieces[pieceCount++] = Piece{text, length};
  }
};

// Writes the field padded to the width: with blanks, or with zeros after the
// prefix when the 0 flag asks for them and zeroPadAllowed. A field of up to
// kSmallField units (every timer's field) is put together here and handed
// to the sink in one piece.
template <typename Char, typename Sink>
void WriteNumberField(Sink& sink, const Directive& directive, const NumberField& field, bool zeroPadAllowed) {
  constexpr std::size_t kSmallField = 64;
  std::size_t length = field.prefixLength + field.zeros + field.tailLength;
  for (std::size_t i = 0; i < field.pieceCount; ++i) length += field.pieces[i].length;
  const std::size_t padZeros =
      directive.zero && !directive.left && zeroPadAllowed && directive.width > length ? directive.width - length : 0;
  const std::size_t padded = length + padZeros;
  const std::size_t blanks = directive.width > padded ? directive.width - padded : 0;
  if (padded + blanks <= kSmallField) {
    Char text[kSmallField];
    Char* out = text;
    const auto copy = [&out](const char* from, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) *out++ = FromNarrow<Char>(from[i]);
    };
    const auto fill = [&out](char c, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) *out++ = Char(c);
    };
    if (!directive.left) fill(' ', blanks);
    copy(field.prefix, field.prefixLength);
    fill('0', padZeros);
    for (std::size_t i = 0; i < field.pieceCount; ++i) copy(field.pieces[i].text, field.pieces[i].length);
    fill('0', field.zeros);
    copy(field.tail, field.tailLength);
    if (directive.left) fill(' ', blanks);
    sink.Put(text, static_cast<std::size_t>(out - text));
    return;
  }
  PadLeft<Char>(sink, directive, padded);
  PutNarrow<Char>(sink, field.prefix, field.prefixLength);
  if (padZeros > 0) sink.Fill(Char('0'), padZeros);
  for (std::size_t i = 0; i < field.pieceCount; ++i) PutNarrow<Char>(sink, field.pieces[i].text, field.pieces[i].length);
  if (field.zeros > 0) sink.Fill(Char('0'), field.zeros);
  PutNarrow<Char>(sink, field.tail, field.tailLength);
  PadRight<Char>(sink, directive, padded);
}

}  // namespace detail
}  // namespace text16
}  // namespace qvp

#endif
