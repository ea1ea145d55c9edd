// The CRC engine behind QV_GetCRC1615, defined first of all the module-wide
// objects in frame/ModuleObjects.cpp. Internal.
#ifndef ORBODAREDI_CRC1615ENGINE_H
#define ORBODAREDI_CRC1615ENGINE_H

#include "checksum/CQVDualCRC.h"

extern CQVDualCRC g_CRC1615;

#endif
