// The tool's command-line scan: whatever the text, it either names the box to show or
// gives a port and a colour key in range, the port being the number as written.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "lifecycle/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at a NUL, as a C string does
  int port = -1, key = -1;
  const char* problem = checkCommandLine(text.c_str(), &port, &key);
  if (problem) {
    if (port != -1 || key != -1) fuzz::broken("a refused command line changed the values");
    return 0;
  }
  if (port < 1 || port > 65535) fuzz::broken("port out of range");
  if (key < 0 || key > 0xFFFFFF) fuzz::broken("colour key out of range");
  if (std::strtoll(text.c_str(), nullptr, 10) != port) fuzz::broken("the port is not the number written");
  return 0;
}
