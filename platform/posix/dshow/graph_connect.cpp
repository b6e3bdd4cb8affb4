// Connecting pins: directly, or by putting a filter between them, as the graph's own
// search does when the two ends have no media type in common.
#include <algorithm>

#include "dshow/filter.h"
#include "dshow/filter_graph.h"
#include "dshow/filters.h"
#include "dshow/video_renderer.h"

namespace quorvel::dshow {
namespace {

// Returns a snapshot, so connecting a pin while walking the result cannot disturb the loop. The
// pointers carry no reference.
std::vector<Pin*> freePins(const Filter& filter, PIN_DIRECTION direction) {
  std::vector<Pin*> pins;
  for (Pin* pin : filter.pins())
    if (pin->direction() == direction && !pin->connected()) pins.push_back(pin);
  return pins;
}

// output -> middle -> input, through the middle filter's first free input and any of
// its free outputs; all or nothing.
bool connectThrough(Filter& middle, Pin* output, Pin* input) {
  const std::vector<Pin*> ins = freePins(middle, PINDIR_INPUT);
  if (ins.empty() || freePins(middle, PINDIR_OUTPUT).empty()) return false;
  // The upstream half goes first, because a middle filter such as the overlay mixer proposes no
  // output type until its input is connected.
  if (output->connectTo(ins.front(), nullptr) != S_OK) return false;
  // The middle's outputs may only now know what they offer.
  for (Pin* out : freePins(middle, PINDIR_OUTPUT))
    if (out->connectTo(input, nullptr) == S_OK) return true;
  // No output reached the input, so the first half is undone on both pins and the next middle
  // filter finds `output` free again.
  output->breakConnection();
  return false;
}

}  // namespace

HRESULT FilterGraph::connectPins(Pin* output, Pin* input) {
  if (!output || !input) return E_POINTER;
  if (!contains(output->filter()) || !contains(input->filter())) return VFW_E_NOT_IN_GRAPH;
  // Held for the whole search, so a half-made route is not exposed to another thread that takes
  // this lock. connectTo locks again on the same thread, which the recursive mutex allows.
  std::lock_guard<std::recursive_mutex> lock(streamLock_);
  const HRESULT direct = output->connectTo(input, nullptr);
  // These answers would be the same with a filter in between, so they end the search. A missing
  // common type (VFW_E_NO_ACCEPTABLE_TYPES) is not among them and goes on to the middle filters.
  if (direct == S_OK || direct == VFW_E_ALREADY_CONNECTED || direct == VFW_E_INVALID_DIRECTION ||
      direct == VFW_E_NOT_STOPPED || direct == VFW_E_CIRCULAR_GRAPH)
    return direct;

  // Filters already in the graph come first: that is what they were added for.
  for (Filter* middle : filters()) {
    if (middle == output->filter() || middle == input->filter()) continue;
    if (connectThrough(*middle, output, input)) return S_OK;
  }

  // The new converter comes with one reference, ours, and the graph takes its own on joining. The
  // Release below therefore leaves a joined converter alive in the graph and lets go of one that
  // was removed again.
  Filter* converter = newColourConverter();
  bool joined = false;
  if (SUCCEEDED(addFilter(converter, nullptr))) {
    joined = connectThrough(*converter, output, input);
    if (!joined) removeFilter(converter);
  }
  converter->Release();
  return joined ? S_OK : VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  Pin* output = pinOf(ppinOut);
  Pin* input = pinOf(ppinIn);
  if (!output || !input) return VFW_E_NO_TRANSPORT;
  if (output->direction() != PINDIR_OUTPUT || input->direction() != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  return connectPins(output, input);
}

HRESULT FilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  Pin* output = pinOf(ppinOut);
  Pin* input = pinOf(ppinIn);
  if (!output || !input) return VFW_E_NO_TRANSPORT;
  if (!contains(output->filter()) || !contains(input->filter())) return VFW_E_NOT_IN_GRAPH;
  // There is no search for a middle filter here. A null or partial `pmt` leaves the choice to the
  // pins' own proposals.
  return output->connectTo(input, pmt);
}

HRESULT FilterGraph::Reconnect(IPin* ppin) {
  Pin* pin = pinOf(ppin);
  if (!pin) return ppin ? VFW_E_NO_TRANSPORT : E_POINTER;
  if (!pin->connected()) return VFW_E_NOT_CONNECTED;
  if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
  std::lock_guard<std::recursive_mutex> lock(streamLock_);
  // The caller may name either end; the work is always done from the output, since connectTo
  // refuses to start from an input.
  Pin* output = pin->direction() == PINDIR_OUTPUT ? pin : pin->peer();
  Pin* input = output->peer();
  // Breaking the connection drops the output's reference to the input, so this one keeps the input
  // alive until it is connected again.
  input->AddRef();
  AM_MEDIA_TYPE type{};
  // Copied before the break, which resets the pin's stored type. A complete type makes connectTo
  // try this one alone.
  output->connectionType().copyTo(&type);
  output->breakConnection();
  HRESULT hr = output->connectTo(input, &type);
  freeMediaType(type);
  input->Release();
  return hr;
}

HRESULT FilterGraph::Disconnect(IPin* ppin) {
  if (!ppin) return E_POINTER;
  return ppin->Disconnect();
}

HRESULT FilterGraph::Render(IPin* ppinOut) {
  Pin* output = pinOf(ppinOut);
  if (!output) return ppinOut ? VFW_E_NO_TRANSPORT : E_POINTER;
  if (output->direction() != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (output->connected()) return VFW_E_ALREADY_CONNECTED;
  Filter* renderer = newVideoRenderer();
  HRESULT hr = addFilter(renderer, nullptr);
  if (SUCCEEDED(hr)) {
    hr = connectPins(output, renderer->pins().front());
    // A renderer that could not be connected must not stay behind, or videoRenderer() could pick
    // it for the window calls.
    if (FAILED(hr)) removeFilter(renderer);
  }
  renderer->Release();
  return SUCCEEDED(hr) ? S_OK : VFW_E_CANNOT_RENDER;
}

}  // namespace quorvel::dshow
