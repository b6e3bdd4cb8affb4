// The DirectShow objects of the layer that COM creates by class (CoCreateInstance)
// or that a device moniker binds to. Each returns a new object's `iid` interface with
// one reference in *object, or a failure code with *object null.
#pragma once

#include <cstddef>

#include "quorvel/dshow.h"

namespace quorvel::dshow {

HRESULT createFilterGraph(REFIID iid, void** object);
HRESULT createCaptureGraphBuilder(REFIID iid, void** object);
HRESULT createSampleGrabber(REFIID iid, void** object);
HRESULT createNullRenderer(REFIID iid, void** object);
HRESULT createDvEncoder(REFIID iid, void** object);
HRESULT createDvDecoder(REFIID iid, void** object);
HRESULT createOverlayMixer(REFIID iid, void** object);
// The capture filter of the scenario's camera `cameraIndex` (device order).
HRESULT createCaptureFilter(std::size_t cameraIndex, REFIID iid, void** object);

}  // namespace quorvel::dshow
