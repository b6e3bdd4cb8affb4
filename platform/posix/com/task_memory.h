// Counts of what COM's allocators have handed out and not had back, so that tests can
// show that every CAUUID array, media type block and BSTR was freed.
#pragma once

namespace quorvel::com {

long liveTaskMemoryBlocks();
long liveStrings();

}  // namespace quorvel::com
