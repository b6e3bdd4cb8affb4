// Names of the GUIDs the layer knows (its own and DirectShow's), as the SDK spells
// them: what fault names ("QueryInterface:IID_IOverlay") and trace lines use.
#pragma once

#include <string>

#include "quorvel/posix/objbase.h"

namespace quorvel::com {

// "IID_IGraphBuilder"; a GUID without a name comes back in its registry form.
std::string guidName(REFGUID guid);
// "{56A868A9-0AD4-11CE-B03A-0020AF0BA770}"
std::string guidString(REFGUID guid);
// The GUID of a known name, or null.
const GUID* guidNamed(const std::string& name);

}  // namespace quorvel::com
