// OrboDaredi: the one header a host includes. It declares every exported
// class and function of the library and the sibling APIs a host needs.
#ifndef ORBODAREDI_H
#define ORBODAREDI_H

#include "QVTypes.h"
#include "OrboDarediExport.h"
#include "zadavud.h"
#include "OssirU.h"

#include "CQVMess.h"
#include "CQVMessStep.h"
#include "CQVPVector.h"
#include "CQVSrcList.h"
#include "QVSampleConvert.h"
#include "QVGetCRC1615.h"
#include "ByteShuffleStuff.h"
#include "QVMultiString.h"
#include "QVGuidText.h"
#include "QVDisplayVector.h"
#include "CQVGallog.h"

#endif
