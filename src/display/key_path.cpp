#include "display/key_path.h"

#include <cstring>

#include "capture/capture_graph.h"

int windowsAtLeast(DWORD major, DWORD minor, DWORD build) {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  // Without a manifest that names Windows 10, Windows 8.1 and later answer 6.2: still
  // "8 or later", which is all the path choice needs. The manifest the Windows build
  // carries makes the build number true for the display affinity test.
  if (!GetVersionExA(&info)) return 0;
  if (info.dwMajorVersion != major) return info.dwMajorVersion > major;
  if (info.dwMinorVersion != minor) return info.dwMinorVersion > minor;
  return info.dwBuildNumber >= build;
}

KeyPath chooseKeyPath() {
  // From Windows 8 on the compositor cannot be turned off, and with it on DirectDraw
  // refuses overlays: the mixer would connect to nothing or show nothing.
  if (windowsAtLeast(6, 2, 0)) return softKeyPath;
  // The version query failing says nothing about the version, so it leads here too.
  // Whether the mixer's class is registered for this process is asked of its class
  // object: no filter is made, and creating the mixer stays the build's own step.
  IClassFactory* factory = nullptr;
  if (CoGetClassObject(CLSID_OverlayMixer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                       reinterpret_cast<void**>(&factory)) < 0 ||
      !factory)
    return softKeyPath;
  factory->Release();
  return classicKeyPath;
}

const char* keyPathReason(KeyPath path) {
  if (path == classicKeyPath) return "older than Windows 8 and the Overlay Mixer is registered";
  if (windowsAtLeast(6, 2, 0)) return "Windows 8 or later, whose compositor refuses overlays";
  return "the Overlay Mixer is not registered for this process";
}
