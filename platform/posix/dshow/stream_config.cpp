// A camera pin's formats as a caller enumerates them. Every type handed out is a whole
// record from CoTaskMemAlloc with its own pbFormat, which the caller frees as
// DeleteMediaType does.
#include "dshow/stream_config.h"

#include <cstdlib>
#include <cstring>

namespace quorvel::dshow {
namespace {

// The same picture: type, subtype, size and depth. A frame interval of 0 asks for the
// pin's own rate; any other must be the one it has.
bool sameFormat(const MediaType& offered, const AM_MEDIA_TYPE& asked) {
  if (asked.majortype != offered.major || asked.subtype != offered.sub || asked.formattype != offered.format)
    return false;
  const VIDEOINFOHEADER* own = offered.videoInfo();
  if (!own || !asked.pbFormat || asked.cbFormat < sizeof(VIDEOINFOHEADER)) return false;
  VIDEOINFOHEADER theirs;
  std::memcpy(&theirs, asked.pbFormat, sizeof theirs);
  return theirs.bmiHeader.biWidth == own->bmiHeader.biWidth && theirs.bmiHeader.biHeight == own->bmiHeader.biHeight &&
         theirs.bmiHeader.biBitCount == own->bmiHeader.biBitCount &&
         theirs.bmiHeader.biCompression == own->bmiHeader.biCompression &&
         (theirs.AvgTimePerFrame == 0 || theirs.AvgTimePerFrame == own->AvgTimePerFrame);
}

}  // namespace

HRESULT STDMETHODCALLTYPE StreamConfig::SetFormat(AM_MEDIA_TYPE* pmt) {
  // NULL puts the pin back to its default format, which is the only one it has.
  if (!pmt) return S_OK;
  if (!sameFormat(offered_, *pmt)) return VFW_E_INVALIDMEDIATYPE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE StreamConfig::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  // Connected, the pin streams its connection's type; before that, the one it would use.
  *ppmt = (pin_.connected() ? pin_.connectionType() : offered_).newCopy();
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE StreamConfig::GetNumberOfCapabilities(int* piCount, int* piSize) {
  if (!piCount || !piSize) return E_POINTER;
  *piCount = 1;
  *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE StreamConfig::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) {
  if (!ppmt || !pSCC) return E_POINTER;
  *ppmt = nullptr;
  if (iIndex < 0) return E_INVALIDARG;
  if (iIndex > 0) return S_FALSE;
  const VIDEOINFOHEADER* info = offered_.videoInfo();
  if (!info) return E_UNEXPECTED;
  AM_MEDIA_TYPE* type = offered_.newCopy();
  if (!type) return E_OUTOFMEMORY;

  // One fixed size and rate: each minimum is its maximum, nothing crops or scales.
  VIDEO_STREAM_CONFIG_CAPS caps;
  std::memset(&caps, 0, sizeof caps);
  const SIZE size{info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight)};
  caps.guid = FORMAT_VideoInfo;
  caps.VideoStandard = 0;  // AnalogVideo_None: a digital camera
  caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = size;
  caps.CropGranularityX = caps.CropGranularityY = 1;
  caps.CropAlignX = caps.CropAlignY = 1;
  caps.MinOutputSize = caps.MaxOutputSize = size;
  caps.OutputGranularityX = caps.OutputGranularityY = 1;
  caps.MinFrameInterval = caps.MaxFrameInterval = info->AvgTimePerFrame;
  const DWORD bits = info->dwBitRate;
  caps.MinBitsPerSecond = caps.MaxBitsPerSecond = bits > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<LONG>(bits);
  std::memcpy(pSCC, &caps, sizeof caps);
  *ppmt = type;
  return S_OK;
}

}  // namespace quorvel::dshow
