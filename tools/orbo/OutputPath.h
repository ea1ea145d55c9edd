// Where an output named on the command line really goes: through every
// symbolic link to the file it names, which need not exist yet.
#ifndef ORBO_OUTPUTPATH_H
#define ORBO_OUTPUTPATH_H

#include <string>

namespace orbo {

// The path that writing to path writes, as open(O_CREAT) would follow it: a
// link's target relative to the link's own folder, a dangling link to the
// file it would create. False with a reason in error for a loop (or a chain
// longer than the system follows) or a link that cannot be read.
bool ResolveOutputPath(const std::string& path, std::string& resolved, std::string& error);

// The folder that holds path, with its trailing slash ("" for the working folder).
std::string FolderOf(const std::string& path);

// The last part of path.
std::string NameOf(const std::string& path);

}  // namespace orbo

#endif
