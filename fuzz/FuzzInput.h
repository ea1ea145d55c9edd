// Reads a fuzz input as a stream of small typed values. Every read succeeds:
// past the end of the data it gives zeros, so any byte string is a valid input.
#ifndef ORBO_FUZZ_FUZZINPUT_H
#define ORBO_FUZZ_FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orbofuzz {

class FuzzInput {
 public:
  // Reads from the size bytes at data, which outlive this object.
  FuzzInput(const uint8_t* data, std::size_t size) : m_pData(data), m_size(size) {}

  // Whether unread bytes remain.
  bool More() const { return m_offset < m_size; }
  // Number of unread bytes.
  std::size_t Remaining() const { return m_size - m_offset; }

  // The next byte, or 0 at the end.
  uint8_t Byte() { return m_offset < m_size ? m_pData[m_offset++] : 0; }
  // The next two bytes, little-endian.
  uint16_t U16() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  // The next four bytes, little-endian.
  uint32_t U32() {
    const uint32_t low = U16();
    return low | (static_cast<uint32_t>(U16()) << 16);
  }
  // The next eight bytes, little-endian.
  uint64_t U64() {
    const uint64_t low = U32();
    return low | (static_cast<uint64_t>(U32()) << 32);
  }
  // A flag from the low bit of the next byte.
  bool Bool() { return (Byte() & 1u) != 0; }
  // A value from 0 to bound - 1 (0 for a bound of 0), from as few bytes as that needs.
  uint32_t Below(uint32_t bound) {
    if (bound <= 1) return 0;
    const uint32_t raw = bound <= 0x100u ? Byte() : bound <= 0x10000u ? U16() : U32();
    return raw % bound;
  }
  // A value from low to high, both included.
  int32_t Between(int32_t low, int32_t high) {
    const uint32_t span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
    return static_cast<int32_t>(static_cast<uint32_t>(low) + (span == UINT32_MAX ? U32() : Below(span + 1)));
  }
  // One of the count entries of choices.
  template <typename T, std::size_t N>
  const T& Pick(const T (&choices)[N]) {
    return choices[Below(static_cast<uint32_t>(N))];
  }
  // A float or a double with the next bits as its representation.
  float Float() {
    const uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double Double() {
    const uint64_t bits = U64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // Up to max bytes, as many as remain.
  std::vector<uint8_t> Bytes(std::size_t max) {
    const std::size_t n = max < Remaining() ? max : Remaining();
    std::vector<uint8_t> out(m_pData + m_offset, m_pData + m_offset + n);
    m_offset += n;
    return out;
  }
  // Everything that remains.
  std::vector<uint8_t> Rest() { return Bytes(Remaining()); }

 private:
  const uint8_t* m_pData;
  std::size_t m_size;
  std::size_t m_offset = 0;
};

}  // namespace orbofuzz

#endif
