// What makes a file the file it is, apart from its bytes: owner, group,
// mode, ACL and extended attributes, given from one open file to another.
#ifndef ORBO_FILEATTRIBUTES_H
#define ORBO_FILEATTRIBUTES_H

#include <sys/stat.h>

namespace orbo {

// Gives the file open as to the owner, group, extended attributes (the
// ACL among them) and mode of the file open as from, whose status is
// fromStatus; attributes that to has and from lacks are removed. False when
// any of that is not allowed or not possible: to is then no faithful
// replacement of from.
bool GiveAttributesOf(int from, const struct stat& fromStatus, int to);

}  // namespace orbo

#endif
