/*
 * Keeps a media type by value, with its format block in a vector, and converts it from and to the
 * C record AM_MEDIA_TYPE. Records come in through the constructor and leave through copyTo or
 * newCopy as task memory, which freeMediaType and deleteMediaType give back. MediaType::video
 * builds the block for a frame format, and the size queries read it back through videoInfo, so a
 * type without a readable header has width, height and sample size 0. The record's pUnk is not
 * carried over in either direction.
 */
#include "dshow/media_type.h"

#include <cstdlib>
#include <cstring>

#include "com/guid_names.h"
#include "dshow/pixels.h"

namespace quorvel::dshow {

MediaType::MediaType(const AM_MEDIA_TYPE& type)
    : major(type.majortype),
      sub(type.subtype),
      format(type.formattype),
      fixedSize(type.bFixedSizeSamples),
      temporalCompression(type.bTemporalCompression),
      sampleSize(type.lSampleSize) {
  // Both the length and the pointer must be set; otherwise the block stays empty.
  if (type.cbFormat && type.pbFormat) block.assign(type.pbFormat, type.pbFormat + type.cbFormat);
}

MediaType MediaType::video(REFGUID subtype, LONG width, LONG height, double fps) {
  MediaType t;
  t.major = MEDIATYPE_Video;
  t.sub = subtype;
  t.format = subtype == MEDIASUBTYPE_dvsd ? FORMAT_DvInfo : FORMAT_VideoInfo;
  VIDEOINFOHEADER info{};
  // The duration is in units of 100 ns, rounded to the nearest: 60 fps gives 166666.67, stored as
  // 166667. A rate of zero or less gives 0, which also avoids the division.
  info.AvgTimePerFrame = fps > 0 ? static_cast<REFERENCE_TIME>(10000000.0 / fps + 0.5) : 0;
  BITMAPINFOHEADER& bih = info.bmiHeader;
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biWidth = width;
  bih.biHeight = height;
  bih.biPlanes = 1;
  // The header keeps the sign of the height, but sizes need the plain row count: RGB32 at 640 x
  // -480 has 480 rows and 4 * 640 * 480 = 1228800 bytes.
  const LONG rows = height < 0 ? -height : height;
  if (subtype == MEDIASUBTYPE_YUY2) {
    bih.biBitCount = 16;
    bih.biCompression = 0x32595559;  // 'YUY2'
    bih.biSizeImage = static_cast<DWORD>(yuy2Stride(width) * rows);
  } else if (subtype == MEDIASUBTYPE_RGB32) {
    bih.biBitCount = 32;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = static_cast<DWORD>(4u * width * rows);
  } else if (subtype == MEDIASUBTYPE_dvsd) {
    bih.biBitCount = 24;
    bih.biCompression = 0x64737664;                   // 'dvsd'
    bih.biSizeImage = rows == 576 ? 144000 : 120000;  // one DV frame, PAL or NTSC
  } else {
    bih.biBitCount = 24;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = static_cast<DWORD>(rgb24Stride(width) * rows);
  }
  // A large frame at a high rate has more bits a second than the field holds: it says
  // as many as it can rather than a wrapped (undefined) figure.
  const double bitRate = bih.biSizeImage * 8.0 * (fps > 0 ? fps : 0);
  // RGB32 at 640x480 and 30 fps gives 1228800 * 8 * 30 = 294912000, which fits. At 3840x2160 and
  // 60 fps the figure is about 15.9 billion, so the field gets its maximum.
  info.dwBitRate = bitRate < 4294967295.0 ? static_cast<DWORD>(bitRate) : 0xFFFFFFFFu;
  t.fixedSize = subtype != MEDIASUBTYPE_Overlay;
  // Overlay took the last branch above, so its header still describes a 24-bit picture; only the
  // type's own sample size says that no data travels.
  t.sampleSize = subtype == MEDIASUBTYPE_Overlay ? 0 : bih.biSizeImage;
  t.block.resize(sizeof info);
  std::memcpy(t.block.data(), &info, sizeof info);
  return t;
}

void MediaType::copyTo(AM_MEDIA_TYPE* out) const {
  // Clears pUnk, pbFormat and cbFormat too, so a type without a block leaves a record that can be
  // freed as it is.
  std::memset(out, 0, sizeof *out);
  out->majortype = major;
  out->subtype = sub;
  out->formattype = format;
  out->bFixedSizeSamples = fixedSize;
  out->bTemporalCompression = temporalCompression;
  out->lSampleSize = sampleSize;
  if (!block.empty()) {
    out->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(block.size()));
    if (out->pbFormat) {
      std::memcpy(out->pbFormat, block.data(), block.size());
      // Set only once the memory is there. If the allocation fails, the length stays 0 beside a
      // null pointer, and the caller gets no other sign of it.
      out->cbFormat = static_cast<ULONG>(block.size());
    }
  }
}

AM_MEDIA_TYPE* MediaType::newCopy() const {
  auto* out = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (out) copyTo(out);
  return out;
}

bool MediaType::matches(const AM_MEDIA_TYPE& pattern) const {
  if (pattern.majortype != GUID_NULL && pattern.majortype != major) return false;
  if (pattern.subtype != GUID_NULL && pattern.subtype != sub) return false;
  // Only the three GUIDs count; sizes in the format block are not compared, so an RGB24 pattern
  // matches every RGB24 frame size.
  if (pattern.formattype != GUID_NULL && pattern.formattype != format) return false;
  return true;
}

const VIDEOINFOHEADER* MediaType::videoInfo() const {
  // The cast below needs a whole header in the block. The pointer returned looks into `block` and
  // is valid only while that is left unchanged.
  if (block.size() < sizeof(VIDEOINFOHEADER)) return nullptr;
  if (format != FORMAT_VideoInfo && format != FORMAT_DvInfo) return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(block.data());
}

LONG MediaType::width() const {
  const VIDEOINFOHEADER* info = videoInfo();
  return info ? info->bmiHeader.biWidth : 0;
}

LONG MediaType::height() const {
  const VIDEOINFOHEADER* info = videoInfo();
  return info ? info->bmiHeader.biHeight : 0;
}

// Works the size out from the header's dimensions instead of trusting `sampleSize`, which may come
// from a caller's record. Overlay and DV end at the final 0.
std::size_t MediaType::sampleBytes() const {
  const VIDEOINFOHEADER* info = videoInfo();
  if (!info || major != MEDIATYPE_Video) return 0;
  const LONG w = info->bmiHeader.biWidth;
  const LONG h = std::labs(info->bmiHeader.biHeight);
  if (w <= 0 || h <= 0) return 0;
  if (sub == MEDIASUBTYPE_RGB24) return rgb24Stride(w) * static_cast<std::size_t>(h);
  if (sub == MEDIASUBTYPE_YUY2) return yuy2Stride(w) * static_cast<std::size_t>(h);
  if (sub == MEDIASUBTYPE_RGB32) return 4u * static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  return 0;
}

std::string MediaType::describe() const {
  return subtypeName(sub) + " " + std::to_string(width()) + "x" + std::to_string(height());
}

void freeMediaType(AM_MEDIA_TYPE& type) {
  if (type.cbFormat != 0) CoTaskMemFree(type.pbFormat);
  type.cbFormat = 0;
  type.pbFormat = nullptr;
  if (type.pUnk) {
    type.pUnk->Release();
    type.pUnk = nullptr;
  }
}

void deleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  freeMediaType(*type);
  CoTaskMemFree(type);
}

std::string subtypeName(REFGUID subtype) {
  std::string name = com::guidName(subtype);
  const std::string prefix = "MEDIASUBTYPE_";
  return name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
}

}  // namespace quorvel::dshow
