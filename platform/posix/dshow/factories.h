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

// The filters live in a static library, whose object files a program gets only when
// something refers to them by a strong reference. Every file that includes this one
// (COM's class registry and device monikers among them) refers to them all through
// this value, so no program can create a graph without its filters.
std::size_t linkedFactories();
inline const std::size_t factoriesLinked = linkedFactories();

}  // namespace quorvel::dshow
