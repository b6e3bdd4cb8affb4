// The property pages the layer knows, by name and CLSID. A capture filter lists the
// CLSIDs of the page names the scenario gives it; the property frame names them back.
#pragma once

#include <optional>
#include <string>

#include "quorvel/posix/objbase.h"

namespace quorvel::com {

// The usual pages ("Video Proc Amp", "Camera Control", "Stream Format", "Video Capture
// Pin", "Video Capture Filter", "Video Decoder") have fixed CLSIDs; any other name
// gets one made from the name itself, the same in every run.
CLSID propertyPageClsid(const std::string& name);
// The page's name, or nothing when the CLSID is no page handed out by propertyPageClsid.
std::optional<std::string> propertyPageName(REFCLSID clsid);

}  // namespace quorvel::com
