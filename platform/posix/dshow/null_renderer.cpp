// The Null Renderer: the end of the capture branch. It takes any media type and
// throws every sample away.
#include "dshow/factories.h"
#include "dshow/filter.h"

namespace quorvel::dshow {
namespace {

class NullRenderer final : public Filter {
 public:
  NullRenderer() : Filter(CLSID_NullRenderer, L"Null Renderer") { addPin(L"In", PINDIR_INPUT); }

  bool acceptsInput(const Pin&, const MediaType&) const override { return true; }
};

}  // namespace

HRESULT createNullRenderer(REFIID iid, void** object) { return createObject<NullRenderer>(iid, object); }

}  // namespace quorvel::dshow
