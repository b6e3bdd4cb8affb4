// A profile file's bytes as the ANSI text the A functions read: a file written in
// UTF-16 (it starts with its byte order mark, little- or big-endian, as Windows' own
// profile writer makes Unicode files) is turned into the ANSI code page.
#pragma once

#include <string>

namespace quorvel::profile {

std::string ansiFileText(std::string bytes);

}  // namespace quorvel::profile
