// What the two DV filters have in common: they deal in DV video (MEDIASUBTYPE_dvsd)
// only. A graph searching for a way between two pins tries them and passes them by
// for any other picture; neither codes DV, since no camera of this host delivers it.
#pragma once

#include "dshow/media_type.h"

namespace quorvel::dshow {

inline bool isDvVideo(const MediaType& type) {
  return (type.major == MEDIATYPE_Video || type.major == MEDIATYPE_Interleaved) && type.sub == MEDIASUBTYPE_dvsd;
}

// DV frames are 720 pixels wide and 480 (NTSC) or 576 (PAL) high.
inline LONG dvHeightFor(LONG height) { return (height < 0 ? -height : height) == 576 ? 576 : 480; }

}  // namespace quorvel::dshow
