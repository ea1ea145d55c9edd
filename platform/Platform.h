// The one seam between OrboDaredi (and its siblings) and the operating system.
//
// Every call into the OS goes through these functions; nothing outside
// platform/ includes an OS header. One implementation per platform
// (posix/, win32/) is picked by CMake. The 16-bit text functions (text16/)
// are the same on every platform.
//
// Contract of the primitives:
// - Heap blocks: HeapCreateZeroed(n) gives n zero bytes or null.
//   HeapResizeZeroed(block, oldBytes, newBytes) keeps the first
//   min(old, new) bytes, zero-fills any added bytes, may move the block, and
//   gives null on failure with the old block still valid and unchanged.
//   HeapFree(null) does nothing. Blocks come from the process heap.
// - Global objects: GlobalAllocate(n) is the global allocation function
//   (operator new, nothrow) behind the fault-injection seam; GlobalRelease
//   is its matching deallocation and accepts null.
// - Pages: PageSize() is the system page size. ReservePages(bytes) reserves
//   a page-aligned, inaccessible range of whole pages at an address of the
//   platform's choosing, or gives null. CommitPages(addr, bytes) makes every
//   page that [addr, addr + bytes) touches readable, writable and zero-filled;
//   addr lies inside a live reservation. ReleasePages(start) gives back the
//   whole reservation that begins exactly at start and gives true; for any
//   other address it changes nothing and gives false.
// - Locks: a re-entrant lock lives in storage of the caller's, kLockBytes
//   bytes aligned to kLockAlign. LockCreate(storage) builds it there, ready
//   at once; LockDestroy(storage) ends it, when no thread holds it.
//   LockAcquire waits until the calling thread holds it; a thread that holds
//   it may take it again and holds it until it has released it as often.
//   LockTryAcquire takes it only if that needs no wait (always for the
//   thread that holds it) and tells whether it did. LockRelease gives back
//   one hold of the calling thread. A CRITICAL_SECTION on Windows, a
//   recursive pthread mutex on POSIX; no operation can fail.
// - Wait points: a plain (not re-entrant) lock with one condition for the
//   threads that wait under it, in storage of the caller's, kWaitPointBytes
//   bytes aligned to kLockAlign. WaitPointCreate builds it; it holds nothing
//   of the OS that must be given back, so it needs no destruction and stays
//   usable as long as its storage does (a module's static storage: to the
//   end of the process, whatever runs during exit). WaitPointHold waits
//   until the calling thread holds it; WaitPointTryHold takes it only if
//   that needs no wait. WaitPointWait(milliseconds), by the holder, lets go,
//   sleeps until WaitPointWakeAll or until the time has passed (or
//   spuriously), and holds again before it returns; it is never a point at
//   which a thread is cancelled. An SRW lock and a condition variable on
//   Windows, a mutex and a condition on the monotonic clock on POSIX.
// - Threads: CurrentThreadIdentity() is non-zero and differs between any
//   two threads that run at the same time.
// - CPU: HasMMX() is true when the processor offers MMX (false off x86);
//   HasCpuFeature answers for the extensions that fast paths dispatch on.
// - Clock: MonotonicTicks() never goes back; TicksToMilliseconds converts a
//   difference of two readings.
// - Debug output: WriteDebugText(text) puts one whole text on the platform's
//   debug output (standard error as UTF-8 on POSIX, the debugger on Windows).
#ifndef ORBODAREDI_PLATFORM_H
#define ORBODAREDI_PLATFORM_H

#include <cstddef>
#include <cstdint>

#include <OrboDaredi/QVTypes.h>

namespace qvp {

void* HeapCreateZeroed(std::size_t bytes);
void* HeapResizeZeroed(void* block, std::size_t oldBytes, std::size_t newBytes);
void HeapFree(void* block);

void* GlobalAllocate(std::size_t bytes);
void GlobalRelease(void* object);

uint32_t PageSize();
void* ReservePages(std::size_t bytes);
bool CommitPages(void* address, std::size_t bytes);
bool ReleasePages(void* start);

constexpr std::size_t kLockBytes = 64;
constexpr std::size_t kLockAlign = 8;
void LockCreate(void* storage);
void LockDestroy(void* storage);
void LockAcquire(void* storage);
bool LockTryAcquire(void* storage);
void LockRelease(void* storage);

// The lock above as an object, for the seam's own users.
class ReentrantLock {
 public:
  ReentrantLock() { LockCreate(m_aStorage); }
  ~ReentrantLock() { LockDestroy(m_aStorage); }
  ReentrantLock(const ReentrantLock&) = delete;
  ReentrantLock& operator=(const ReentrantLock&) = delete;

  void Acquire() { LockAcquire(m_aStorage); }
  bool TryAcquire() { return LockTryAcquire(m_aStorage); }
  void Release() { LockRelease(m_aStorage); }

 private:
  alignas(kLockAlign) unsigned char m_aStorage[kLockBytes];
};

constexpr std::size_t kWaitPointBytes = 128;
void WaitPointCreate(void* storage);
void WaitPointHold(void* storage);
bool WaitPointTryHold(void* storage);
void WaitPointRelease(void* storage);
void WaitPointWait(void* storage, uint32_t milliseconds);
void WaitPointWakeAll(void* storage);

uintptr_t CurrentThreadIdentity();

bool HasMMX();

// Instruction-set extensions that fast paths choose at run time, asked of
// the processor (CPUID) once. Always false off x86 and on processors (or
// operating systems) without them. AVX2, FMA and VPCLMULQDQ (the 256-bit
// carry-less multiply) also require AVX with YMM state that the OS saves
// (XGETBV); AVX512BW also the ZMM state.
// SubnormalsAtFullSpeed is no instruction set but a trait of the processor:
// AMD family 17h (Zen) and later compute subnormal results in hardware,
// where others take a microcode assist for each.
enum class CpuFeature : unsigned { SSE2, SSSE3, SSE41, AVX2, FMA, PCLMULQDQ, VPCLMULQDQ, AVX512BW, SubnormalsAtFullSpeed };
bool HasCpuFeature(CpuFeature feature);

uint64_t MonotonicTicks();
double TicksToMilliseconds(uint64_t ticks);

void WriteDebugText(const QVWCHAR* text);

// Fault injection, for tests only. Each seam call of a kind counts itself;
// when the count reaches the armed number, that call fails as the OS would
// (null or false). Arming is process-wide; tests that use it run alone.
namespace testonly {

enum class Fault : unsigned { GlobalAllocate, HeapBlock, PageReserve, PageCommit, Count };

// The n-th call of this kind from now fails (1 = the next one); 0 disarms.
void FailNthCall(Fault kind, uint32_t n);
// Number of calls of this kind since the last Reset.
uint32_t CallCount(Fault kind);
// Disarms every kind and zeroes every count.
void Reset();
// Number of page reservations currently live (POSIX table; -1 if unknown).
long LiveReservations();

}  // namespace testonly

// Used by the implementations: counts one call and tells whether it must fail.
bool InjectedFailure(testonly::Fault kind);

}  // namespace qvp

#endif
