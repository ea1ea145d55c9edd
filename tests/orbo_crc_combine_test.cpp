// The block combination of orbo crc: appending the CRC of a block to the CRC
// of what came before gives QV_GetCRC1615 of the whole.
#include <OrboDaredi/OrboDaredi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "CrcCombine.h"

namespace {

// Checks the CRC combination against QV_GetCRC1615 run over the whole buffer. Buffers come from
// fixed seeds, so a failure repeats with the same bytes. Each test cuts or pads a buffer, takes
// the CRC of the parts alone, joins them by value and length through the pairwise call, the stream
// object or the zero-append call, and compares the result with the direct CRC.
std::vector<unsigned char> RandomBytes(std::size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  return bytes;
}

uint32_t Crc(const unsigned char* data, std::size_t size) { return QV_GetCRC1615(data, static_cast<uint32_t>(size)); }

TEST(CrcCombine, EverySplitOfABufferGivesTheCrcOfTheWhole) {
  const std::vector<unsigned char> bytes = RandomBytes(5003, 7);
  const uint32_t whole = Crc(bytes.data(), bytes.size());
  // Both ends are included: split 0 has an empty front and split 5003 an empty back, so joining
  // with the CRC of no bytes is covered too.
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    const uint32_t front = Crc(bytes.data(), split);
    const uint32_t back = Crc(bytes.data() + split, bytes.size() - split);
    ASSERT_EQ(orbo::CombineCrc1615(front, back, bytes.size() - split), whole) << "split at " << split;
  }
}

TEST(CrcCombine, ManyUnevenBlocksInTurnGiveTheCrcOfTheWhole) {
  const std::vector<unsigned char> bytes = RandomBytes(1 << 20, 8);
  std::mt19937 random(9);
  // 0 is the CRC of no bytes, so the first block needs no special case.
  uint32_t crc = 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The draw may be 0, which appends an empty block and leaves done where it was; min cuts the
    // last block to what remains.
    const std::size_t length = std::min<std::size_t>(random() % 70000, bytes.size() - done);
    crc = orbo::CombineCrc1615(crc, Crc(bytes.data() + done, length), length);
    done += length;
  }
  EXPECT_EQ(crc, Crc(bytes.data(), bytes.size()));
}

TEST(CrcCombine, AStreamOfBlocksGivesTheCrcOfTheWhole) {
  const std::vector<unsigned char> bytes = RandomBytes(300007, 11);
  // Runs of one block size (the kept power) broken by other sizes and zeros.
  const std::size_t sizes[] = {4096, 4096, 4096, 1, 0, 4096, 777, 65536, 65536, 3, 4096};
  orbo::StreamCrc1615 stream;
  std::size_t done = 0;
  for (std::size_t i = 0; done < bytes.size(); ++i) {
    // One round of the eleven sizes covers 152333 bytes, so the buffer ends in the second round,
    // where the last 65536 is cut to 64976.
    const std::size_t length = std::min(sizes[i % (sizeof sizes / sizeof sizes[0])], bytes.size() - done);
    stream.Append(Crc(bytes.data() + done, length), length);
    done += length;
  }
  EXPECT_EQ(stream.Value(), Crc(bytes.data(), bytes.size()));

  std::vector<unsigned char> padded(bytes.begin(), bytes.begin() + 100);
  padded.resize(100 + 5000, 0);
  orbo::StreamCrc1615 withZeros;
  withZeros.Append(Crc(bytes.data(), 100), 100);
  // Zero bytes have the CRC 0, so the length alone tells the stream what was appended.
  withZeros.Append(0, 5000);
  EXPECT_EQ(withZeros.Value(), Crc(padded.data(), padded.size()));
}

TEST(CrcCombine, AppendedZerosMatchTheLibrarysCrcOfThem) {
  std::vector<unsigned char> bytes = RandomBytes(64, 10);
  const uint32_t front = Crc(bytes.data(), bytes.size());
  for (std::size_t zeros : {1u, 2u, 7u, 8u, 255u, 256u, 4096u, 100000u}) {
    std::vector<unsigned char> padded(bytes);
    padded.resize(bytes.size() + zeros, 0);
    EXPECT_EQ(orbo::AppendZerosCrc1615(front, zeros), Crc(padded.data(), padded.size())) << zeros;
  }
  // Zeros after nothing stay 0, as the CRC of any number of zero bytes is.
  EXPECT_EQ(orbo::AppendZerosCrc1615(0, 123456789), 0u);
  // Bit 16 is never set.
  EXPECT_EQ(orbo::AppendZerosCrc1615(0xFFFEFFFFu, 1u << 30) & 0x10000u, 0u);
}

}  // namespace
