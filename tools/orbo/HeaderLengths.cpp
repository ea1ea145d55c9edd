// Each reader walks only what it needs of its container's layout, and gives
// up (-1) at anything it does not expect: an unread length is never taken
// for a truncation.
#include "HeaderLengths.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orbo {
namespace {

uint64_t Little(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

uint64_t Big(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

sf_count_t BytesPerSample(const SF_INFO& info) { return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 2 : 4; }

// W64: chunks of a 16-byte GUID and a 64-bit size that counts the 24 bytes
// of both, 8-byte aligned, after the 40 bytes of the RIFF and WAVE GUIDs.
sf_count_t W64Frames(const HeaderBytes& file, const SF_INFO& info) {
  static const unsigned char kData[16] = {'d', 'a', 't', 'a', 0xF3, 0xAC, 0xD3, 0x11,
                                          0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
  for (sf_count_t at = 40; at + 24 <= file.size;) {
    unsigned char chunk[24];
    if (!file.read(at, chunk, sizeof chunk)) return -1;
    const auto size = static_cast<sf_count_t>(Little(chunk + 16, 8));
    if (size < 24) return -1;
    if (std::memcmp(chunk, kData, sizeof kData) == 0) return (size - 24) / (BytesPerSample(info) * info.channels);
    // Another chunk that runs past the end: no data chunk follows it.
    if (size > file.size - at) return -1;
    at += (size + 7) & ~sf_count_t{7};
  }
  return -1;
}

// VOC: blocks of a type byte and a 24-bit length up to a terminator; the
// samples of type 1 follow 2 bytes of its own header, those of type 9 12
// bytes, and type 2 continues them.
sf_count_t VocFrames(const HeaderBytes& file, const SF_INFO& info) {
  unsigned char header[26];
  if (!file.read(0, header, sizeof header)) return -1;
  sf_count_t bytes = 0;
  for (auto at = static_cast<sf_count_t>(Little(header + 20, 2)); at < file.size;) {
    unsigned char block[4];
    if (!file.read(at, block, 1) || block[0] == 0) break;
    if (!file.read(at, block, sizeof block)) return -1;
    const auto length = static_cast<sf_count_t>(Little(block + 1, 3));
    if (block[0] == 1 || block[0] == 9) bytes += length - (block[0] == 1 ? 2 : 12);
    if (block[0] == 2) bytes += length;
    at += 4 + length;
  }
  return bytes / (BytesPerSample(info) * info.channels);
}

// MAT5: after 128 bytes of header (its last two "IM" for little-endian), the
// matrix "wavedata" of channels by frames: a tag of type and size, array
// flags (16 bytes), dimensions (8 bytes of tag, rows, columns), its name.
sf_count_t Mat5Frames(const HeaderBytes& file, const SF_INFO& info) {
  unsigned char header[128];
  if (!file.read(0, header, sizeof header)) return -1;
  const bool little = header[126] == 'I' && header[127] == 'M';
  if (!little && !(header[126] == 'M' && header[127] == 'I')) return -1;
  const auto number = [little](const unsigned char* bytes) { return little ? Little(bytes, 4) : Big(bytes, 4); };
  for (sf_count_t at = 128; at + 8 <= file.size;) {
    unsigned char element[56];
    if (!file.read(at, element, 8)) return -1;
    const auto size = static_cast<sf_count_t>(number(element + 4));
    if (number(element) == 14 && file.read(at, element, sizeof element) && number(element + 24) == 5 &&
        number(element + 40) == 1 && number(element + 44) == 8 && std::memcmp(element + 48, "wavedata", 8) == 0) {
      const auto samples = static_cast<sf_count_t>(number(element + 32) * number(element + 36));
      return samples / info.channels;
    }
    at += 8 + ((size + 7) & ~sf_count_t{7});
  }
  return -1;
}

// NIST SPHERE: a text header of "name -type value" lines, its size on the
// second line; "sample_count -i N" is the frames.
sf_count_t NistFrames(const HeaderBytes& file) {
  char header[1024];
  if (!file.read(0, header, sizeof header)) return -1;
  const std::string text(header, sizeof header);
  const std::string field = "\nsample_count -i ";
  const std::size_t at = text.find(field);
  if (at == std::string::npos || text.find("\nend_head") < at) return -1;
  char* end = nullptr;
  const long long frames = std::strtoll(text.c_str() + at + field.size(), &end, 10);
  return end != text.c_str() + at + field.size() && frames >= 0 ? frames : -1;
}

// AVR: "2BIT", then big-endian fields; the frames are the 32 bits at 26.
sf_count_t AvrFrames(const HeaderBytes& file) {
  unsigned char header[30];
  if (!file.read(0, header, sizeof header) || std::memcmp(header, "2BIT", 4) != 0) return -1;
  return static_cast<sf_count_t>(Big(header + 26, 4));
}

// MPC2K: 0x01 0x04, a name of 17 bytes and little-endian fields; the frames
// (the sample's end) are the 32 bits at 30.
sf_count_t Mpc2kFrames(const HeaderBytes& file) {
  unsigned char header[34];
  if (!file.read(0, header, sizeof header) || header[0] != 0x01 || header[1] != 0x04) return -1;
  return static_cast<sf_count_t>(Little(header + 30, 4));
}

// 8SVX and 16SV: IFF chunks of a name and a big-endian size, padded to an
// even length, after "FORM", its size and the form's name; the samples are
// the BODY chunk.
sf_count_t SvxFrames(const HeaderBytes& file, const SF_INFO& info) {
  for (sf_count_t at = 12; at + 8 <= file.size;) {
    unsigned char chunk[8];
    if (!file.read(at, chunk, sizeof chunk)) return -1;
    const auto size = static_cast<sf_count_t>(Big(chunk + 4, 4));
    if (std::memcmp(chunk, "BODY", 4) == 0) return size / (BytesPerSample(info) * info.channels);
    at += 8 + size + (size & 1);
  }
  return -1;
}

}  // namespace

sf_count_t FramesInHeader(int major, const HeaderBytes& file, const SF_INFO& info) {
  if (info.channels <= 0) return -1;
  switch (major) {
    case SF_FORMAT_W64: return W64Frames(file, info);
    case SF_FORMAT_VOC: return VocFrames(file, info);
    case SF_FORMAT_MAT5: return Mat5Frames(file, info);
    case SF_FORMAT_NIST: return NistFrames(file);
    case SF_FORMAT_AVR: return AvrFrames(file);
    case SF_FORMAT_MPC2K: return Mpc2kFrames(file);
    case SF_FORMAT_SVX: return SvxFrames(file, info);
    default: return -1;
  }
}

}  // namespace orbo
