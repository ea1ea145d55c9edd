// The floor of an inactive timer, for the timer benchmarks only: what any
// exported timer must pay on a silent channel, an exported constructor that
// asks the channel once and an exported empty destructor, in a shared
// library of its own as OrboDaredi is.
#ifndef ORBO_BENCH_TIMERFLOOR_H
#define ORBO_BENCH_TIMERFLOOR_H

#include <OrboDaredi/OrboDaredi.h>

#if defined(_WIN32)
#if defined(ORBO_BENCH_FLOOR_BUILDING)
#define ORBO_BENCH_FLOOR_API __declspec(dllexport)
#else
#define ORBO_BENCH_FLOOR_API __declspec(dllimport)
#endif
#else
#define ORBO_BENCH_FLOOR_API __attribute__((visibility("default")))
#endif

class ORBO_BENCH_FLOOR_API CTimerFloor {
 public:
  // Asks Is_wPrintf_User_Level_Active once and keeps the answer.
  CTimerFloor(QVULONG ulUser, QVULONG ulLevel, const QVWCHAR* pName1, const QVWCHAR* pName2);
  // Does nothing.
  ~CTimerFloor();

  // What an inactive timer stores.
  QVULONG m_ulLevel;
  QVULONG m_ulUser;
  QVBOOL m_bActive;
};

#endif
