// Media types as the filters keep them: an owning copy of an AM_MEDIA_TYPE, and the
// few video formats the graph carries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quorvel/dshow.h"

namespace quorvel::dshow {

class MediaType {
 public:
  MediaType() = default;
  explicit MediaType(const AM_MEDIA_TYPE& type);

  // MEDIATYPE_Video with a VIDEOINFOHEADER: RGB24 (24 bits, BI_RGB, rows padded to 4
  // bytes), YUY2 (16 bits), RGB32, Overlay (no samples of its own) or DV (dvsd). A
  // negative height is a top-down frame.
  static MediaType video(REFGUID subtype, LONG width, LONG height, double fps);

  // A copy for a caller who frees it with FreeMediaType: pbFormat from CoTaskMemAlloc.
  void copyTo(AM_MEDIA_TYPE* out) const;
  // A whole record from CoTaskMemAlloc, as media type enumerators hand them out.
  AM_MEDIA_TYPE* newCopy() const;

  // Partial types match: GUID_NULL in `pattern` stands for any value.
  bool matches(const AM_MEDIA_TYPE& pattern) const;

  // The VIDEOINFOHEADER, when the type has a whole one.
  const VIDEOINFOHEADER* videoInfo() const;
  LONG width() const;
  LONG height() const;  // signed, as stored
  // Bytes of one sample of this type; 0 when it is no frame format we know.
  std::size_t sampleBytes() const;
  bool isVideo(REFGUID subtype) const { return major == MEDIATYPE_Video && sub == subtype; }

  // "RGB24 640x480", "YUY2 640x480", "RGB24 640x-480".
  std::string describe() const;

  GUID major = GUID_NULL;
  GUID sub = GUID_NULL;
  GUID format = GUID_NULL;
  BOOL fixedSize = FALSE;
  BOOL temporalCompression = FALSE;
  ULONG sampleSize = 0;
  std::vector<BYTE> block;
};

// The SDK's base-class helpers, which the SDK headers do not provide: release pUnk,
// free pbFormat and zero both.
void freeMediaType(AM_MEDIA_TYPE& type);
void deleteMediaType(AM_MEDIA_TYPE* type);

// "RGB24", "YUY2", ... or the GUID's name.
std::string subtypeName(REFGUID subtype);

}  // namespace quorvel::dshow
