// The inactive timer's floor: one channel query behind an exported pair.
#include "bench/floor/TimerFloor.h"

CTimerFloor::CTimerFloor(QVULONG ulUser, QVULONG ulLevel, const QVWCHAR* /*pName1*/, const QVWCHAR* /*pName2*/)
    : m_ulLevel(ulLevel), m_ulUser(ulUser), m_bActive(Is_wPrintf_User_Level_Active(ulUser, ulLevel)) {}

CTimerFloor::~CTimerFloor() {}
