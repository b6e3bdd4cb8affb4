// The colour key: the mixer shows the camera only where the screen has this colour,
// which is how the video appears under Poser's 3D view.
#include "display/colour_key.h"

#include "capture/capture_graph.h"
#include "capture/check_hr.h"
#include "capture/com_sites.h"
#include "capture/pins.h"

int applyColorKey(DWORD colourKey) {
  const DWORD red = (colourKey >> 16) & 0xFF;
  const DWORD green = (colourKey >> 8) & 0xFF;
  const DWORD blue = colourKey & 0xFF;

  IPin* input = findPin(captureGraph.overlayMixer, PINDIR_INPUT);
  if (!input) return 0;
  IOverlay* overlay = nullptr;
  if (!checkHr(input->QueryInterface(IID_IOverlay, reinterpret_cast<void**>(&overlay)), site::overlayQuery)) {
    input->Release();
    return 0;
  }

  // The command line says 0xRRGGBB; a COLORREF holds red in its lowest byte.
  COLORKEY key;
  key.KeyType = CK_INDEX | CK_RGB;
  key.PaletteIndex = 0;
  key.LowColorValue = red + green * 256 + blue * 65536;
  key.HighColorValue = key.LowColorValue;
  const int result = checkHr(overlay->SetColorKey(&key), site::overlayColourKey);

  overlay->Release();
  input->Release();
  return result;
}
