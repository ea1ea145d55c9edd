// Parsing of the OSSIRU_ACTIVE list into pair ranges.
#ifndef OSSIRU_ACTIVELIST_H
#define OSSIRU_ACTIVELIST_H

#include <string>
#include <vector>

#include "siblings/OssirU/ChannelSwitches.h"

namespace ossiru {

// Parses an OSSIRU_ACTIVE value. Well-formed items go to ranges; each
// malformed item, as written, goes to rejected.
void ParseActiveList(const std::string& text, std::vector<PairRange>& ranges,
                     std::vector<std::string>& rejected);

}  // namespace ossiru

#endif
