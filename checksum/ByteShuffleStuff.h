// Exchange of the two low-order bytes of every 32-bit word, and the
// highest-set-bit index of a 16-bit value.
#ifndef ORBODAREDI_BYTESHUFFLESTUFF_H
#define ORBODAREDI_BYTESHUFFLESTUFF_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVHostArgs.h>
#include <OrboDaredi/QVTypes.h>

// The library's layouts whatever #pragma pack a host has in effect (8: the
// Windows compilers' default; no field here is aligned to more).
#pragma pack(push, 8)

class QV_EXPORT ByteShuffleStuff {
 public:
  // Exchanges bits 0-7 with bits 8-15 of each of ulCount words, in place.
  static void QV_CDECL SwapUpperBytes(QVULONG* pWords, QVULONG ulCount);
#if QV_HOST_ADAPTERS
  // The same for uint32_t words, where QVULONG is unsigned long (see
  // QV_HOST_ADAPTERS). The library reaches the words through a type that
  // may alias either.
  template <typename Word = uint32_t>
  static void QV_CDECL SwapUpperBytes(qvhost::Ptr<Word> pWords, QVULONG ulCount) {
    SwapUpperBytes(reinterpret_cast<QVULONG*>(pWords), ulCount);
  }
#endif
  // Copies nothing (there is nothing to copy) and gives this object.
  ByteShuffleStuff& operator=(const ByteShuffleStuff& other);

 protected:
  // 1: MMX available, 0: not, anything else: not yet tested (0xFFFFFFFF at load).
  static QVULONG dw_mmxsupport_already_tested;

 private:
  // The cached processor test; asks the platform only while untested.
  static bool QV_CDECL HasMMXSupport();

  friend struct ByteShuffleStuffTestPeer;
};

// 1-based position of the highest set bit among bits 0-15; 0 when none is set.
QV_EXPORT QVULONG QV_CDECL QV_BitToInt(QVULONG ulValue);

#pragma pack(pop)

#endif
