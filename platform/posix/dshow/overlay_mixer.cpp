// The Overlay Mixer: takes the camera's picture on its input and hands the video
// renderer an overlay surface of the same size. Its input pin carries IOverlay, where
// the colour key is set; where the screen shows the key, the picture shows through.
#include <cstdio>
#include <mutex>
#include <optional>

#include "dshow/factories.h"
#include "dshow/filter.h"
#include "dshow/video_renderer.h"

namespace quorvel::dshow {
namespace {

// This host's screen has true colour and no palette, so every key is an RGB value
// (the index form is kept, but no palette entry ever carries it).
constexpr DWORD validKeyTypes = CK_INDEX | CK_RGB;
constexpr COLORREF defaultKey = RGB(255, 0, 255);

std::string keyLine(const COLORKEY& key) {
  char text[96];
  std::snprintf(text, sizeof text, "overlay colorkey type=%x index=%x low=%06x high=%06x", key.KeyType,
                key.PaletteIndex, key.LowColorValue, key.HighColorValue);
  return text;
}

class MixerInputPin final : public Pin, public IOverlay {
 public:
  using Pin::Pin;
  QUORVEL_DSHOW_IUNKNOWN

  HRESULT STDMETHODCALLTYPE GetPalette(DWORD* pdwColors, PALETTEENTRY** ppPalette) override {
    if (!pdwColors || !ppPalette) return E_POINTER;
    *pdwColors = 0;
    *ppPalette = nullptr;
    return VFW_E_NO_PALETTE_AVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE SetPalette(DWORD, PALETTEENTRY*) override { return VFW_E_NO_DISPLAY_PALETTE; }

  HRESULT STDMETHODCALLTYPE GetDefaultColorKey(COLORKEY* pColorKey) override {
    if (!pColorKey) return E_POINTER;
    *pColorKey = COLORKEY{CK_RGB, 0, defaultKey, defaultKey};
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY* pColorKey) override {
    if (!pColorKey) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!key_) return VFW_E_NO_COLOR_KEY_SET;
    *pColorKey = *key_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetColorKey(COLORKEY* pColorKey) override {
    const Fault fault("IOverlay::SetColorKey");
    if (fault.fails()) return fault.code();
    if (!pColorKey) return E_POINTER;
    const COLORKEY key = *pColorKey;
    // A COLORREF keeps its top byte zero; a palette has 256 entries.
    if (key.KeyType & ~validKeyTypes) return E_INVALIDARG;
    if ((key.KeyType & CK_INDEX) && key.PaletteIndex > 255) return E_INVALIDARG;
    if ((key.KeyType & CK_RGB) && ((key.LowColorValue | key.HighColorValue) & 0xFF000000)) return E_INVALIDARG;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (key.KeyType == CK_NOCOLORKEY)
        key_.reset();
      else
        key_ = key;
    }
    trace(keyLine(key));
    return fault.answer(S_OK);
  }

  HRESULT STDMETHODCALLTYPE GetWindowHandle(HWND* pHwnd) override {
    if (!pHwnd) return E_POINTER;
    *pHwnd = nullptr;
    const VideoRenderer* renderer = downstreamRenderer();
    if (!renderer) return VFW_E_NOT_CONNECTED;
    *pHwnd = renderer->window();
    return S_OK;
  }

  // Clipping regions would come from a display driver; this host has none.
  HRESULT STDMETHODCALLTYPE GetClipList(RECT*, RECT*, RGNDATA** ppRgnData) override {
    if (ppRgnData) *ppRgnData = nullptr;
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE GetVideoPosition(RECT* pSourceRect, RECT* pDestinationRect) override {
    if (!pSourceRect || !pDestinationRect) return E_POINTER;
    const VideoRenderer* renderer = downstreamRenderer();
    if (!connected() || !renderer) return VFW_E_NOT_CONNECTED;
    const LONG height = connectionType().height();
    *pSourceRect = RECT{0, 0, connectionType().width(), height < 0 ? -height : height};
    GetClientRect(renderer->window(), pDestinationRect);
    return S_OK;
  }

  // Nothing here ever changes a clip list or a palette to report.
  HRESULT STDMETHODCALLTYPE Advise(IOverlayNotify*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise() override { return E_NOTIMPL; }

 private:
  void* findInterface(REFIID iid) override {
    if (iid == IID_IOverlay) return static_cast<IOverlay*>(this);
    return Pin::findInterface(iid);
  }

  const VideoRenderer* downstreamRenderer() const {
    if (!filter()) return nullptr;
    for (const Pin* pin : filter()->pins())
      if (pin->direction() == PINDIR_OUTPUT && pin->connected() && pin->peer()->filter())
        if (auto* renderer = dynamic_cast<const VideoRenderer*>(pin->peer()->filter())) return renderer;
    return nullptr;
  }

  std::mutex mutex_;
  std::optional<COLORKEY> key_;
};

class OverlayMixer final : public Filter {
 public:
  OverlayMixer() : Filter(CLSID_OverlayMixer, L"Overlay Mixer") {
    input_ = addPin(new MixerInputPin(this, L"Input0", PINDIR_INPUT));
    output_ = addPin(L"Output", PINDIR_OUTPUT);
  }

  bool acceptsInput(const Pin&, const MediaType& type) const override {
    if (type.major != MEDIATYPE_Video || !type.videoInfo()) return false;
    return type.sub == MEDIASUBTYPE_RGB24 || type.sub == MEDIASUBTYPE_RGB32 || type.sub == MEDIASUBTYPE_YUY2;
  }

  std::vector<MediaType> proposedTypes(const Pin& pin) const override {
    if (&pin != output_ || !input_->connected()) return {};
    const MediaType& in = input_->connectionType();
    const LONG height = in.height() < 0 ? -in.height() : in.height();
    return {MediaType::video(MEDIASUBTYPE_Overlay, in.width(), height, 0)};
  }

  // The picture reaches the screen through the overlay; the renderer behind only
  // learns that a frame went by.
  void receive(Pin&, const Sample& sample) override { output_->deliver(sample); }

 private:
  Pin* input_;
  Pin* output_;
};

}  // namespace

HRESULT createOverlayMixer(REFIID iid, void** object) { return createObject<OverlayMixer>(iid, object); }

}  // namespace quorvel::dshow
