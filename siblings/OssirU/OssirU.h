// OssirU: the debug-print channel, addressed by a user and a level, and its
// control API for hosts and tests.
#ifndef OSSIRU_H
#define OSSIRU_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVTypes.h>

// Non-zero when output for this user and level is wanted. Lock-free.
OSSIRU_API int32_t Is_wPrintf_User_Level_Active(uint32_t user, uint32_t level);

// Formats with the Windows wide printf conventions (%s is a 16-bit string,
// %d and %ld are 32 bits, %lf a double) and hands the whole text of the call
// to the sink once. It does not itself ask whether the pair is active.
//
// The sink is called by one thread at a time, and wPrintf never waits for
// it: when a sink call of another thread is in progress, wPrintf leaves its
// text to that thread and returns at once; that thread hands the text to the
// sink, in the order of arrival, before its own wPrintf returns. So a text
// may reach the sink on another thread than its caller's and after its call
// returned; the texts of one thread always arrive in their order. A sink may
// call wPrintf (that text goes to the sink at once, as a nested call on the
// same thread) and anything of OrboDaredi that prints or times, on any
// thread, without a deadlock. An exception that the sink throws reaches the
// caller of wPrintf when the text was its own and handed over on its own
// thread (a nested text included); an exception for a text left to another
// thread is dropped.
OSSIRU_API void wPrintf(uint32_t user, uint32_t level, const QVWCHAR* format, ...);

// Receives every text that wPrintf formats, with its pair.
typedef void (*OssirU_Sink)(void* context, uint32_t user, uint32_t level, const QVWCHAR* text);

// Replaces the sink; null restores the default (UTF-8 on standard error on
// Linux, the debugger output on Windows). It waits until a sink call of
// another thread has returned (not when a sink calls it); once it returns,
// the old sink is no longer called, and texts still waiting go to the new one.
OSSIRU_API void OssirU_SetSink(OssirU_Sink sink, void* context);

// Switches one pair on (active non-zero) or off. Every pair starts off,
// except those that OSSIRU_ACTIVE names when the library loads: a
// comma-separated list of USER:LEVEL items, each side a number, a range A-B
// or *.
OSSIRU_API void OssirU_SetActive(uint32_t user, uint32_t level, int32_t active);

// Switches every pair of users userFirst..userLast and levels
// levelFirst..levelLast (inclusive) on or off; later calls override earlier
// ones. Gives 0 and changes nothing for an empty range, else 1.
OSSIRU_API int32_t OssirU_SetActiveRange(uint32_t userFirst, uint32_t userLast, uint32_t levelFirst,
                                         uint32_t levelLast, int32_t active);

#endif
