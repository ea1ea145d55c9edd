// OssirU: the debug-print channel, addressed by a user and a level, and its
// control API for hosts and tests.
#ifndef OSSIRU_H
#define OSSIRU_H

#include <stdint.h>

#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/QVHostArgs.h>
#include <OrboDaredi/QVTypes.h>

// Non-zero when output for this user and level is wanted. Lock-free.
// The user and level are unsigned 32-bit values in the interface's own type
// (QVULONG: unsigned long on Windows, as the product family declares them);
// the result is a 32-bit int.
OSSIRU_API int32_t QV_CDECL Is_wPrintf_User_Level_Active(QVULONG user, QVULONG level);

// Formats with the Windows wide printf conventions (%s is a 16-bit string,
// %d and %ld are 32 bits, %lf a double) and hands the whole text of the call
// to the sink once. It does not itself ask whether the pair is active.
//
// The sink is called by one thread at a time. A wPrintf that finds the sink
// busy on another thread waits for it, as on a blocking channel, for as long
// as the sink makes progress (a sink call returns); when it makes none for
// 20 milliseconds, the thread in it may be waiting for the caller, so the
// text is queued, the call returns, and the thread in the sink (or the next
// one to take it) hands the text over. Every text of a thread reaches the
// sink after every text that thread printed before it; a text may reach the
// sink on another thread than its caller's and after its call returned.
// Texts still queued when the process exits or the library unloads are
// handed over then, waiting for a busy sink while it makes progress; what a
// sink that stays stuck (for a second) keeps from the sink is dropped, with
// a count on the debug output. At most 8 MiB of texts wait at once; a text
// that cannot be queued (no room or no memory) is handed over by its caller
// once the sink comes free, or dropped and counted if it stays stuck.
// wPrintf throws nothing of its own.
//
// A sink may, on its own thread, call wPrintf (that text goes to the sink at
// once, as a nested call, after its thread's queued texts), OssirU_SetSink,
// and anything of OrboDaredi that prints or times. It may also hand its work
// to another thread and wait for it, as long as that thread does not start
// or stop an aggregated timer (CQVMess, StartCQVMess, StopCQVMess), call
// OssirU_SetSink, or wait for the sink's own thread: an aggregated report
// holds the timers' lock while it prints, so such a thread would wait for a
// sink that waits for it. wPrintf, the step timers, the vector dump and the
// source-list display are fine there. An exception that the sink throws
// reaches the caller of wPrintf when the caller handed its text over itself
// (a nested text included); an exception for a queued text is dropped.
//
// The format is only read, but the product family declares it plain, and on
// Windows the exported name follows that declaration (see QV_ELF_CONST).
OSSIRU_API void QV_CDECL wPrintf(QVULONG user, QVULONG level, QV_ELF_CONST QVWCHAR* format, ...);

#if QV_HOST_ADAPTERS
// A constant format, a string literal among them (see QV_HOST_ADAPTERS): an
// inline template, so it adds no export. Each argument is taken by value
// (an array or a function as its pointer) and passed on to the exported
// function's "...", which applies the default argument promotions to it as
// it would to the caller's own argument: a float still arrives as a double,
// a short or a char as an int. A plain or null format never comes here
// (qvhost::IfOnlyReads): it calls the exported function directly.
template <typename Format, qvhost::IfOnlyReads<Format, QVWCHAR> = 0, typename... Arguments>
inline void QV_CDECL wPrintf(QVULONG user, QVULONG level, Format format, Arguments... arguments) {
  wPrintf(user, level, qvhost::Plain<QVWCHAR>(format), arguments...);
}
#endif

// Receives every text that wPrintf formats, with its pair.
typedef void(QV_CDECL* OssirU_Sink)(void* context, uint32_t user, uint32_t level, const QVWCHAR* text);

// Replaces the sink; null restores the default (UTF-8 on standard error on
// Linux, the debugger output on Windows). It waits, without a limit, until
// no other thread is in the sink (not when a sink calls it); once it
// returns, the old sink is no longer called, and texts still waiting have
// gone to the new one.
OSSIRU_API void QV_CDECL OssirU_SetSink(OssirU_Sink sink, void* context);

// Switches one pair on (active non-zero) or off. Every pair starts off,
// except those that OSSIRU_ACTIVE names when the library loads: a
// comma-separated list of USER:LEVEL items, each side a number, a range A-B
// or *.
OSSIRU_API void QV_CDECL OssirU_SetActive(uint32_t user, uint32_t level, int32_t active);

// Switches every pair of users userFirst..userLast and levels
// levelFirst..levelLast (inclusive) on or off; later calls override earlier
// ones. Gives 0 and changes nothing for an empty range, else 1.
OSSIRU_API int32_t QV_CDECL OssirU_SetActiveRange(uint32_t userFirst, uint32_t userLast, uint32_t levelFirst,
                                                  uint32_t levelLast, int32_t active);

#endif
