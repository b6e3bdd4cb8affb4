// ISpecifyPropertyPages for the capture filter and its pins: the page list comes from
// the camera's description, and the page CLSIDs from the layer's page registry.
#pragma once

#include <string>
#include <vector>

#include "dshow/calls.h"

namespace quorvel::dshow {

// GetPages' work: CoTaskMemAlloc'd CLSIDs of `pages`, in order.
HRESULT listPages(const std::vector<std::string>& pages, CAUUID* pPages);

}  // namespace quorvel::dshow
