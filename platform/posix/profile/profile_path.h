// Where a private-profile file name points on this host.
#pragma once

#include <string>

namespace quorvel::profile {

// The "Windows directory" that bare file names resolve to: $QUORVEL_WINDIR, or, when that
// is unset or empty, a directory that does not exist, so bare names are simply not found
// (they never fall back to the current directory, as they do not on Windows).
std::string windowsDirectory();

// A bare name ("x.ini") lies in the Windows directory; a name with a separator
// (".\x.ini", "sub\x.ini") is taken from the current directory and an absolute one as
// given. '\' and '/' both separate, and "." and ".." are folded away by name, as
// GetFullPathName does, without asking the file system.
std::string resolveProfilePath(const std::string& fileName);

}  // namespace quorvel::profile
