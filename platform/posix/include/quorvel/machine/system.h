// What kind of Windows the machine is: its version, the classes it lacks, and how its
// display answers captures. A simulated machine installs its answers; without one the
// layer is a Windows 7 machine with every class of the layer registered.
#pragma once

#include <string>
#include <vector>

namespace quorvel::machine {

struct SystemInfo {
  unsigned major = 6, minor = 1, build = 7601;
  std::vector<std::string> missingClasses;  // as the trace names them ("CLSID_OverlayMixer")
  bool displayAffinity = true;              // false: SetWindowDisplayAffinity fails with error 8
  // What BitBlt from another program's window DC reads: its own drawing, what the
  // screen shows there (windows on top included), or nothing: the copy fails, as
  // Wine's does.
  enum class WindowDc { own, screen, fails } windowDc = WindowDc::own;
};

void installSystem(const SystemInfo& info);
const SystemInfo& systemInfo();
bool classMissing(const std::string& className);

// From 10.0.19041 on, WDA_EXCLUDEFROMCAPTURE leaves a window out of captures; before,
// it blacks the window out as WDA_MONITOR does.
bool excludeFromCaptureKnown();

}  // namespace quorvel::machine
