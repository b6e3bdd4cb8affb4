// The pins of a filter and the frame size their connection settled on.
#pragma once

#include "quorvel/dshow.h"

// The filter's first pin of that direction, with a reference the caller releases; null
// (after the box) when the filter's pins cannot be listed or it has no such pin.
IPin* findPin(IBaseFilter* filter, PIN_DIRECTION direction);
int readPinFrameSize(IPin* pin, INT* width, INT* height);
int readFilterFrameSize(IBaseFilter* filter, PIN_DIRECTION direction, INT* width, INT* height);
void releaseMediaType(AM_MEDIA_TYPE* mediaType);
