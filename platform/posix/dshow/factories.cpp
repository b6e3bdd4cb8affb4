#include "dshow/factories.h"

namespace quorvel::dshow {

// Defined with external linkage, so the compiler must emit it and with it the strong
// references that bring each factory's object file into the program.
extern const void* const factoryTable[];
const void* const factoryTable[] = {
    reinterpret_cast<const void*>(&createFilterGraph),   reinterpret_cast<const void*>(&createCaptureGraphBuilder),
    reinterpret_cast<const void*>(&createSampleGrabber), reinterpret_cast<const void*>(&createNullRenderer),
    reinterpret_cast<const void*>(&createDvEncoder),     reinterpret_cast<const void*>(&createDvDecoder),
    reinterpret_cast<const void*>(&createOverlayMixer),  reinterpret_cast<const void*>(&createCaptureFilter),
};

std::size_t linkedFactories() { return sizeof factoryTable / sizeof factoryTable[0]; }

}  // namespace quorvel::dshow
