#include "lifecycle/command_line.h"

#include <cstdio>
#include <cstdlib>

const char* checkCommandLine(const char* text, int* port, int* colourKey) {
  int scannedPort = 0;
  long scannedKey = 0;
  if (std::sscanf(text, "%d %lx", &scannedPort, &scannedKey) != 2) return "This program is called by Quorvel.py";
  // "%d" wraps a number too long for an int (4294972296 would come out as 5000), so
  // the range is judged on the number as written; strtoll pins what is longer still
  // to its own limits, which are out of range too.
  const long long writtenPort = std::strtoll(text, nullptr, 10);
  if (writtenPort < 1 || writtenPort > 65535) return "illegal TCP port number";
  if (scannedKey < 0 || scannedKey > 0xFFFFFF) return "illegal color key";
  *port = scannedPort;
  *colourKey = static_cast<int>(scannedKey);
  return nullptr;
}
