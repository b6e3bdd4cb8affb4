#include "lifecycle/command_line.h"

#include <cstdio>

const char* checkCommandLine(const char* text, int* port, int* colourKey) {
  int scannedPort = 0;
  long scannedKey = 0;
  if (std::sscanf(text, "%d %lx", &scannedPort, &scannedKey) != 2) return "This program is called by Quorvel.py";
  if (scannedPort < 1 || scannedPort > 65535) return "illegal TCP port number";
  if (scannedKey < 0 || scannedKey > 0xFFFFFF) return "illegal color key";
  *port = scannedPort;
  *colourKey = static_cast<int>(scannedKey);
  return nullptr;
}
