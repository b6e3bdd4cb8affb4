/*
 * Lets callers create the filter graph through the common factory signature.
 */
#include "dshow/factories.h"
#include "dshow/filter_graph.h"

namespace quorvel::dshow {

HRESULT createFilterGraph(REFIID iid, void** object) { return createObject<FilterGraph>(iid, object); }

}  // namespace quorvel::dshow
