// Test-only stand-ins for three DirectShow classes that Wine lacks, registered in a
// test prefix only, never shipped: a DV Video Encoder and a DV Video Decoder that
// take nothing but DV, and an Overlay Mixer that records the colour key it is given
// and passes the picture on to the video renderer.
#pragma once

#include <windows.h>

#include <string>

namespace quorvel::standins {

HRESULT createDvFilter(const CLSID& clsid, IUnknown** made);
HRESULT createOverlayMixer(const CLSID& clsid, IUnknown** made);

// One line to the file that QUORVEL_STANDINS_LOG names, if it names one.
void record(const std::string& line);

}  // namespace quorvel::standins
