// OrboDaredi: the one header a host includes. It declares every exported
// class and function of the library and the sibling APIs a host needs.
#ifndef ORBODAREDI_H
#define ORBODAREDI_H

#ifndef __cplusplus
#error "OrboDaredi.h declares C++ classes and functions: include it from C++ (a C compiler cannot call them)"
#endif

#include <OrboDaredi/QVTypes.h>
#include <OrboDaredi/OrboDarediExport.h>
#include <OrboDaredi/zadavud.h>
#include <OrboDaredi/OssirU.h>

#include <OrboDaredi/CQVMess.h>
#include <OrboDaredi/CQVMessStep.h>
#include <OrboDaredi/CQVPVector.h>
#include <OrboDaredi/CQVSrcList.h>
#include <OrboDaredi/QVSampleConvert.h>
#include <OrboDaredi/QVGetCRC1615.h>
#include <OrboDaredi/ByteShuffleStuff.h>
#include <OrboDaredi/QVMultiString.h>
#include <OrboDaredi/QVGuidText.h>
#include <OrboDaredi/QVDisplayVector.h>
#include <OrboDaredi/CQVGallog.h>

#endif
