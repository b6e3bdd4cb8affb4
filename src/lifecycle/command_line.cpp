#include "lifecycle/command_line.h"

#include <cstdio>

const char* checkCommandLine(const char* text, int* port, int* colourKey) {
  // Scanned 64 bits wide, as "%d %lx" reads in-range values: a value that does not fit
  // an int or a long has no defined result there, and a port or key wrapped into range
  // (2^32 + 5000 read as 5000) would be one the script never gave.
  long long scannedPort = 0;
  long long scannedKey = 0;
  if (std::sscanf(text, "%lld %llx", &scannedPort, &scannedKey) != 2) return "This program is called by Quorvel.py";
  if (scannedPort < 1 || scannedPort > 65535) return "illegal TCP port number";
  if (scannedKey < 0 || scannedKey > 0xFFFFFF) return "illegal color key";
  *port = static_cast<int>(scannedPort);
  *colourKey = static_cast<int>(scannedKey);
  return nullptr;
}
