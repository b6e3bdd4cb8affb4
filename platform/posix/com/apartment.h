// Which threads have entered COM.
#pragma once

namespace quorvel::com {

// True between a successful CoInitialize(Ex) on this thread and its last
// CoUninitialize.
bool threadInitialised();

}  // namespace quorvel::com
