// Pins and their media types: the pieces of the graph the build reads back after
// DirectShow has connected it.
#include "capture/pins.h"

#include "capture/check_hr.h"
#include "capture/com_sites.h"

IPin* findPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  if (!filter) return nullptr;
  IEnumPins* pins = nullptr;
  if (!checkHr(filter->EnumPins(&pins), site::enumPins)) return nullptr;
  IPin* found = nullptr;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION pinDirection = PINDIR_INPUT;
    pin->QueryDirection(&pinDirection);
    if (pinDirection == direction) {
      found = pin;
      break;
    }
    pin->Release();
    pin = nullptr;
  }
  pins->Release();
  return found;
}

void releaseMediaType(AM_MEDIA_TYPE* mediaType) {
  if (mediaType->cbFormat != 0) {
    CoTaskMemFree(mediaType->pbFormat);
    mediaType->cbFormat = 0;
    mediaType->pbFormat = nullptr;
  }
  if (mediaType->pUnk) {
    mediaType->pUnk->Release();
    mediaType->pUnk = nullptr;
  }
}

int readPinFrameSize(IPin* pin, INT* width, INT* height) {
  AM_MEDIA_TYPE mediaType{};
  if (!checkHr(pin->ConnectionMediaType(&mediaType), site::pinMediaType)) return 0;
  // The grabber connects with a VIDEOINFOHEADER; the height keeps its sign, so a
  // top-down frame reaches the tick's size test as what it is. A connection without a
  // block that large has no size to read, and reading past it would be worse.
  const bool hasHeader = mediaType.pbFormat && mediaType.cbFormat >= sizeof(VIDEOINFOHEADER);
  if (hasHeader) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mediaType.pbFormat);
    *width = info->bmiHeader.biWidth;
    *height = info->bmiHeader.biHeight;
  }
  releaseMediaType(&mediaType);
  return hasHeader;
}

int readFilterFrameSize(IBaseFilter* filter, PIN_DIRECTION direction, INT* width, INT* height) {
  IPin* pin = findPin(filter, direction);
  if (!pin) return 0;
  const int result = readPinFrameSize(pin, width, height);
  pin->Release();
  return result;
}
