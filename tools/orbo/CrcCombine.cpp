// Carry-less arithmetic modulo the two generators of QV_GetCRC1615: the
// 16-bit one, x^16 + x^12 + x^5 + 1, in bits 0-15 of the value, and the
// 15-bit one, x^15 + x^8 + x^5 + x + 1, in bits 17-31.
#include "CrcCombine.h"

namespace orbo {
namespace {

// A generator without its top term, and its degree.
struct Generator {
  uint32_t low;
  unsigned degree;
};

constexpr Generator kCrc16 = {0x1021u, 16};
constexpr Generator kCrc15 = {0x0123u, 15};

// a * b modulo the generator, for a and b of less than its degree.
uint32_t MultiplyMod(uint32_t a, uint32_t b, const Generator& g) {
  const uint32_t top = 1u << (g.degree - 1);
  const uint32_t mask = (top << 1) - 1;
  uint32_t product = 0;
  // Horner over the bits of a, highest first: product = product * x + bit * b.
  for (unsigned bit = g.degree; bit-- > 0;) {
    const bool carry = (product & top) != 0;
    product = (product << 1) & mask;
    if (carry) product ^= g.low;
    if ((a >> bit) & 1u) product ^= b;
  }
  return product;
}

// x^(8 * bytes) modulo the generator: (x^8)^bytes by squaring over the bits
// of bytes, so that no exponent overflows 64 bits.
uint32_t PowerOfXForBytes(uint64_t bytes, const Generator& g) {
  uint32_t result = 1;
  uint32_t square = 1u << 8;  // x^8, below both degrees
  for (uint64_t rest = bytes; rest != 0; rest >>= 1) {
    if (rest & 1u) result = MultiplyMod(result, square, g);
    square = MultiplyMod(square, square, g);
  }
  return result;
}

uint32_t Combine(uint32_t a, uint32_t b, uint64_t lengthB, const Generator& g) {
  return MultiplyMod(a, PowerOfXForBytes(lengthB, g), g) ^ b;
}

}  // namespace

void StreamCrc1615::Append(uint32_t blockCrc, uint64_t length) {
  if (length == 0) return;
  if (length != m_length) {
    m_length = length;
    m_power16 = PowerOfXForBytes(length, kCrc16);
    m_power15 = PowerOfXForBytes(length, kCrc15);
  }
  const uint32_t low = MultiplyMod(m_crc & 0xFFFFu, m_power16, kCrc16) ^ (blockCrc & 0xFFFFu);
  const uint32_t high = MultiplyMod(m_crc >> 17, m_power15, kCrc15) ^ (blockCrc >> 17);
  m_crc = (high << 17) | low;
}

uint32_t CombineCrc1615(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
  if (lengthB == 0) return crcA ^ crcB;
  const uint32_t low = Combine(crcA & 0xFFFFu, crcB & 0xFFFFu, lengthB, kCrc16);
  const uint32_t high = Combine(crcA >> 17, crcB >> 17, lengthB, kCrc15);
  return (high << 17) | low;
}

}  // namespace orbo
