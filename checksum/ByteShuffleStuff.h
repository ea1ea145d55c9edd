// Exchange of the two low-order bytes of every 32-bit word, and the
// highest-set-bit index of a 16-bit value.
#ifndef ORBODAREDI_BYTESHUFFLESTUFF_H
#define ORBODAREDI_BYTESHUFFLESTUFF_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVTypes.h>

class QV_EXPORT ByteShuffleStuff {
 public:
  // Exchanges bits 0-7 with bits 8-15 of each of ulCount words, in place.
  static void SwapUpperBytes(QVULONG* pWords, QVULONG ulCount);
  // Copies nothing (there is nothing to copy) and gives this object.
  ByteShuffleStuff& operator=(const ByteShuffleStuff& other);

 protected:
  // 1: MMX available, 0: not, anything else: not yet tested (0xFFFFFFFF at load).
  static QVULONG dw_mmxsupport_already_tested;

 private:
  // The cached processor test; asks the platform only while untested.
  static bool HasMMXSupport();

  friend struct ByteShuffleStuffTestPeer;
};

// 1-based position of the highest set bit among bits 0-15; 0 when none is set.
QV_EXPORT QVULONG QV_BitToInt(QVULONG ulValue);

#endif
