/*
 * Walks a list of pins, filters or media types for a caller, each enumerator keeping its own
 * position. Pins and media types are walked from a copy taken at construction, so later changes to
 * the source do not show. Filters are read from the graph at each call instead, guarded by a
 * version number noted at construction or Reset. Next gives the caller references or fresh copies
 * of its own.
 */
#include "dshow/enumerators.h"

#include <algorithm>

#include "dshow/filter.h"
#include "dshow/filter_graph.h"
#include "dshow/pin.h"

namespace quorvel::dshow {
namespace {

// Next's argument rules, shared by the three: a count above one needs somewhere to
// say how many came back.
bool validNextArguments(ULONG count, const void* items, const ULONG* fetched) {
  // With a count of one, S_OK or S_FALSE already tells whether the item came, so fetched may be
  // null. A count of zero without fetched is refused as well.
  return items && (fetched || count == 1);
}

// Moves position forward but not past size. With size 5 and position 3, a count of 2 gives
// position 5 and S_OK; a count of 4 also gives position 5, but S_FALSE as only 2 were left.
HRESULT skipWithin(std::size_t size, std::size_t& position, ULONG count) {
  // The min keeps this unsigned subtraction from wrapping should position lie beyond size.
  const std::size_t left = size - std::min(position, size);
  position = std::min(size, position + count);
  return count <= left ? S_OK : S_FALSE;
}

}  // namespace

// ---- pins -----------------------------------------------------------------------------------

PinEnumerator::PinEnumerator(Filter* filter, const std::vector<Pin*>& pins, std::size_t position)
    : filter_(addRef(filter)), pins_(pins), position_(position) {
  // One reference for each pin in the copied list, given back in teardown.
  for (Pin* pin : pins_) pin->AddRef();
}

void* PinEnumerator::findInterface(REFIID iid) {
  return iid == IID_IEnumPins ? static_cast<IEnumPins*>(this) : nullptr;
}

void PinEnumerator::teardown() {
  for (Pin* pin : pins_) pin->Release();
  pins_.clear();
  releaseAndClear(filter_);
}

HRESULT PinEnumerator::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  const Fault fault("IEnumPins::Next");
  if (!validNextArguments(cPins, ppPins, pcFetched)) return E_POINTER;
  // The failing path leaves position_ alone, so the next call carries on from the same pin.
  if (fault.fails()) {
    std::fill(ppPins, ppPins + cPins, nullptr);
    if (pcFetched) *pcFetched = 0;
    return fault.code();
  }
  ULONG fetched = 0;
  // Each pin handed out carries a reference the caller must release. With two pins, position 1 and
  // a count of 3, one slot is filled, the other two are left unwritten and the answer is S_FALSE.
  for (; fetched < cPins && position_ < pins_.size(); ++fetched) ppPins[fetched] = addRef<IPin>(pins_[position_++]);
  if (pcFetched) *pcFetched = fetched;
  return fault.answer(fetched == cPins ? S_OK : S_FALSE);
}

HRESULT PinEnumerator::Skip(ULONG cPins) { return skipWithin(pins_.size(), position_, cPins); }

HRESULT PinEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

// The clone takes its own references and starts at this position; afterwards the two move
// independently.
HRESULT PinEnumerator::Clone(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new PinEnumerator(filter_, pins_, position_);
  return S_OK;
}

// ---- filters ----------------------------------------------------------------------------

FilterEnumerator::FilterEnumerator(FilterGraph* graph) : graph_(addRef(graph)), version_(graph->version()) {}

void* FilterEnumerator::findInterface(REFIID iid) {
  return iid == IID_IEnumFilters ? static_cast<IEnumFilters*>(this) : nullptr;
}

void FilterEnumerator::teardown() { releaseAndClear(graph_); }

HRESULT FilterEnumerator::Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) {
  const Fault fault("IEnumFilters::Next");
  if (!validNextArguments(cFilters, ppFilter, pcFetched)) return E_POINTER;
  auto empty = [&](HRESULT hr) {
    std::fill(ppFilter, ppFilter + cFilters, nullptr);
    if (pcFetched) *pcFetched = 0;
    return hr;
  };
  if (fault.fails()) return empty(fault.code());
  // After a change to the graph, position_ could point at a different filter, so nothing is handed
  // out until Reset.
  if (graph_->version() != version_) return empty(VFW_E_ENUM_OUT_OF_SYNC);
  const std::vector<Filter*> filters = graph_->filters();
  ULONG fetched = 0;
  for (; fetched < cFilters && position_ < filters.size(); ++fetched)
    ppFilter[fetched] = addRef<IBaseFilter>(filters[position_++]);
  if (pcFetched) *pcFetched = fetched;
  return fault.answer(fetched == cFilters ? S_OK : S_FALSE);
}

HRESULT FilterEnumerator::Skip(ULONG cFilters) {
  if (graph_->version() != version_) return VFW_E_ENUM_OUT_OF_SYNC;
  return skipWithin(graph_->filters().size(), position_, cFilters);
}

HRESULT FilterEnumerator::Reset() {
  const Fault fault("IEnumFilters::Reset");
  if (fault.fails()) return fault.code();
  position_ = 0;
  // Noting the current version is what puts the enumerator back in step with the graph.
  version_ = graph_->version();
  return fault.answer(S_OK);
}

HRESULT FilterEnumerator::Clone(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  auto* copy = new FilterEnumerator(graph_);
  copy->position_ = position_;
  // The constructor noted the graph's current version; overwriting it keeps a clone of an outdated
  // enumerator out of sync too.
  copy->version_ = version_;
  *ppEnum = copy;
  return S_OK;
}

// ---- media types -----------------------------------------------------------------------

MediaTypeEnumerator::MediaTypeEnumerator(std::vector<MediaType> types, std::size_t position)
    : types_(std::move(types)), position_(position) {}

void* MediaTypeEnumerator::findInterface(REFIID iid) {
  return iid == IID_IEnumMediaTypes ? static_cast<IEnumMediaTypes*>(this) : nullptr;
}

// Each item is made by newCopy, so the caller gets a media type apart from the one in types_.
HRESULT MediaTypeEnumerator::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
  if (!validNextArguments(cMediaTypes, ppMediaTypes, pcFetched)) return E_POINTER;
  ULONG fetched = 0;
  for (; fetched < cMediaTypes && position_ < types_.size(); ++fetched)
    ppMediaTypes[fetched] = types_[position_++].newCopy();
  if (pcFetched) *pcFetched = fetched;
  return fetched == cMediaTypes ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Skip(ULONG cMediaTypes) { return skipWithin(types_.size(), position_, cMediaTypes); }

HRESULT MediaTypeEnumerator::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT MediaTypeEnumerator::Clone(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new MediaTypeEnumerator(types_, position_);
  return S_OK;
}

}  // namespace quorvel::dshow
