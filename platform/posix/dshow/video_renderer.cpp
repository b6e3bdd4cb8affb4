#include "dshow/video_renderer.h"

#include "dshow/filters.h"
#include "dshow/renderer_window.h"

namespace quorvel::dshow {

VideoRenderer::VideoRenderer() : Filter(CLSID_VideoRenderer, L"Video Renderer") {
  addPin(L"Input", PINDIR_INPUT);
  window_ = createRendererWindow(0, 0);
}

VideoRenderer* newVideoRenderer() { return new VideoRenderer(); }

void* VideoRenderer::findInterface(REFIID iid) {
  if (iid == IID_IVideoWindow) return static_cast<IVideoWindow*>(this);
  return Filter::findInterface(iid);
}

void VideoRenderer::release() {
  trace("video frames " + std::to_string(frames_.load()));
  destroyRendererWindow(window_);
  window_ = nullptr;
}

bool VideoRenderer::inputConnected() const {
  const Pin* input = firstPin(PINDIR_INPUT);
  return input && input->connected();
}

// Pictures it can put in its window, and the Overlay Mixer's overlay surface.
bool VideoRenderer::acceptsInput(const Pin&, const MediaType& type) const {
  if (type.major != MEDIATYPE_Video || !type.videoInfo()) return false;
  return type.sub == MEDIASUBTYPE_RGB24 || type.sub == MEDIASUBTYPE_RGB32 || type.sub == MEDIASUBTYPE_YUY2 ||
         type.sub == MEDIASUBTYPE_Overlay;
}

void VideoRenderer::pinConnected(Pin& pin) {
  const LONG height = pin.connectionType().height();
  fitClientArea(window_, pin.connectionType().width(), height < 0 ? -height : height);
}

void VideoRenderer::receive(Pin&, const Sample&) { ++frames_; }

// Like the SDK's renderer, the window shows itself when the graph starts to play,
// unless AutoShow was turned off.
void VideoRenderer::stateChanged(FILTER_STATE from, FILTER_STATE to) {
  if (from == State_Stopped && to != State_Stopped && autoShow_ == OATRUE && window_)
    ShowWindow(window_, SW_SHOWNOACTIVATE);
}

}  // namespace quorvel::dshow
