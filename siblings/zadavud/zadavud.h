// zadavud: re-entrant critical sections, scoped locks and stopwatches.
#ifndef ZADAVUD_H
#define ZADAVUD_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVTypes.h>

// The library's layouts whatever #pragma pack a host has in effect (8: the
// Windows compilers' default; no field here is aligned to more).
#pragma pack(push, 8)

// A re-entrant critical section: the thread that holds it may take it again
// and keeps it until it has released it as often as it took it.
class ZADAVUD_API CCritSec {
 public:
  // The section is ready for CLock as soon as the constructor returns.
  CCritSec();
  // Must not be held by anyone.
  ~CCritSec();
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;

  // Waits until the calling thread holds the section.
  void Lock();
  // Releases one hold of the calling thread.
  void Unlock();

 private:
  // Room for the platform's own lock object, built in place.
  alignas(8) unsigned char m_aStorage[64];
};

// Holds a CCritSec for the lifetime of the object, also when an exception
// leaves the guarded block.
class ZADAVUD_API CLock {
 public:
  // Returns once the calling thread holds the section.
  explicit CLock(CCritSec& section);
  // Releases the hold taken by the constructor.
  ~CLock();
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;

 private:
  CCritSec& m_rSection;
};

// Number of stopwatches that can be open at once. OpenStopWatch gives 0
// once all of them are open.
#define ZADAVUD_STOPWATCH_COUNT 4096u

// The handles and modes are unsigned 32-bit values in the interface's own
// type (QVULONG: unsigned long on Windows, as the product family declares them).

// Opens a stopwatch; gives its handle (1 to ZADAVUD_STOPWATCH_COUNT), or 0
// when every stopwatch is open. Lock-free; safe from any thread.
ZADAVUD_API QVULONG QV_CDECL OpenStopWatch();

// Mode 1 starts the measurement and gives 0.0. Mode 2 gives the milliseconds
// elapsed since mode 1, from a monotonic clock (0.0 if mode 1 never ran).
// A handle that is not open, or any other mode, gives 0.0 and changes nothing.
ZADAVUD_API double QV_CDECL StopWatch(QVULONG handle, QVULONG mode);

// Releases an open handle; any other value is ignored.
ZADAVUD_API void QV_CDECL CloseStopWatch(QVULONG handle);

#pragma pack(pop)

#endif
