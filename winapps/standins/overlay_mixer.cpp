// The Overlay Mixer as a test needs it: its input pin offers IOverlay and records
// every colour key it is given (on the log and for GetColorKey), and its output
// hands each picture unchanged to the video renderer, so the preview shows the
// camera in the video window. Wine has no overlay surface, so the stand-in also
// draws what one would show: the picture over the video window's place on the
// screen, wherever the screen there has the colour key.
#include <dshow.h>

#include <cstdio>
#include <cstring>

#include "dshow_kit.h"
#include "screen_overlay.h"
#include "standins.h"

namespace quorvel::standins {
namespace {

bool isPlainVideo(const AM_MEDIA_TYPE& type) {
  return type.majortype == MEDIATYPE_Video &&
         (type.subtype == MEDIASUBTYPE_RGB24 || type.subtype == MEDIASUBTYPE_RGB32) &&
         type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat;
}

class OverlayMixer;

class MixerOutput final : public winapps::OutputPin {
 public:
  MixerOutput(winapps::Filter* filter, winapps::Pin& input) : OutputPin(filter, L"Output"), input_(input) {}
  // The picture goes on as it came in.
  bool accepts(const AM_MEDIA_TYPE& type) override {
    if (!input_.connected() || !isPlainVideo(type)) return false;
    const AM_MEDIA_TYPE& in = input_.connectionType();
    const auto& a = reinterpret_cast<const VIDEOINFOHEADER*>(in.pbFormat)->bmiHeader;
    const auto& b = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    return type.subtype == in.subtype && a.biWidth == b.biWidth && a.biHeight == b.biHeight;
  }
  std::vector<AM_MEDIA_TYPE> proposals() override {
    if (!input_.connected()) return {};
    AM_MEDIA_TYPE t;
    winapps::copyMediaType(&t, input_.connectionType());
    return {t};
  }
  long bufferBytes() override {
    const AM_MEDIA_TYPE& in = input_.connectionType();
    if (in.lSampleSize) return static_cast<long>(in.lSampleSize);
    const auto& bih = reinterpret_cast<const VIDEOINFOHEADER*>(in.pbFormat)->bmiHeader;
    const long stride = ((bih.biWidth * bih.biBitCount + 31) & ~31) / 8;
    return stride * (bih.biHeight < 0 ? -bih.biHeight : bih.biHeight);
  }

 private:
  winapps::Pin& input_;
};

class MixerInput final : public winapps::InputPin, public IOverlay {
 public:
  MixerInput(winapps::Filter* filter, MixerOutput& output) : InputPin(filter, L"Input0"), output_(output) {}

  void hideOverlay() { overlay_.hide(); }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IOverlay) {
      *out = static_cast<IOverlay*>(this);
      AddRef();
      return S_OK;
    }
    return InputPin::QueryInterface(iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return Pin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Pin::Release(); }

  bool accepts(const AM_MEDIA_TYPE& type) override { return isPlainVideo(type); }

  HRESULT receive(IMediaSample* in) override {
    if (!output_.connected()) return S_OK;
    showOnScreen(in);
    IMediaSample* out = nullptr;
    HRESULT hr = output_.getBuffer(&out);
    if (FAILED(hr)) return hr;
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    in->GetPointer(&from);
    out->GetPointer(&to);
    long n = in->GetActualDataLength();
    if (n > out->GetSize()) n = out->GetSize();
    std::memcpy(to, from, static_cast<std::size_t>(n));
    out->SetActualDataLength(n);
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = in->GetTime(&start, &stop);
    if (SUCCEEDED(timed))
      out->SetTime(&start, timed == VFW_S_NO_STOP_TIME ? nullptr : &stop);
    else
      out->SetTime(nullptr, nullptr);
    out->SetSyncPoint(in->IsSyncPoint() == S_OK);
    out->SetDiscontinuity(in->IsDiscontinuity() == S_OK);
    hr = output_.deliver(out);
    out->Release();
    return hr;
  }

  // The video window's place on the screen, asked of the renderer a few times a
  // second; it stays where it is until Fit View moves it.
  void showOnScreen(IMediaSample* in) {
    const DWORD now = GetTickCount();
    if (now - lastAsked_ >= 200 || !asked_) {
      asked_ = true;
      lastAsked_ = now;
      visible_ = videoRect(&where_);
      // Where the picture goes, each time it moves, for a test to hold against the
      // document window.
      if (visible_ && !EqualRect(&where_, &logged_)) {
        logged_ = where_;
        char line[96];
        std::snprintf(line, sizeof line, "VIDEO %ld %ld %ld %ld", where_.left, where_.top, where_.right, where_.bottom);
        record(line);
      }
    }
    if (!visible_) {
      overlay_.hide();
      return;
    }
    BYTE* pixels = nullptr;
    in->GetPointer(&pixels);
    const AM_MEDIA_TYPE& type = connectionType();
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    overlay_.show(header, pixels, in->GetActualDataLength(), where_, keySet_, key_.LowColorValue);
  }

  bool videoRect(RECT* where) {
    IPin* peer = nullptr;
    if (FAILED(output_.ConnectedTo(&peer))) return false;
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    peer->Release();
    if (!info.pFilter) return false;
    IVideoWindow* window = nullptr;
    info.pFilter->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
    info.pFilter->Release();
    if (!window) return false;
    OAHWND owner = 0;
    // The window's own visibility, not its owner's: a hidden owner hides the window
    // but not an overlay.
    long style = 0, left = 0, top = 0, width = 0, height = 0;
    bool ok = SUCCEEDED(window->get_WindowStyle(&style)) && (style & WS_VISIBLE) &&
              SUCCEEDED(window->GetWindowPosition(&left, &top, &width, &height)) && width > 0 && height > 0;
    window->get_Owner(&owner);
    window->Release();
    if (!ok) return false;
    // The window itself, where there is an owner: the renderer's own idea of its
    // position is in the owner's coordinates on Windows.
    HWND video = owner ? FindWindowExW(reinterpret_cast<HWND>(owner), nullptr, nullptr, nullptr) : nullptr;
    if (video) return GetWindowRect(video, where) != FALSE;
    *where = RECT{left, top, left + width, top + height};
    return true;
  }

  // IOverlay: the colour key is what a test reads.
  STDMETHODIMP GetPalette(DWORD*, PALETTEENTRY**) override { return VFW_E_NO_PALETTE_AVAILABLE; }
  STDMETHODIMP SetPalette(DWORD, PALETTEENTRY*) override { return VFW_E_NO_PALETTE_AVAILABLE; }
  STDMETHODIMP GetDefaultColorKey(COLORKEY* key) override {
    if (!key) return E_POINTER;
    *key = COLORKEY{CK_RGB, 0, RGB(16, 0, 16), RGB(16, 0, 16)};
    return S_OK;
  }
  STDMETHODIMP GetColorKey(COLORKEY* key) override {
    if (!key) return E_POINTER;
    if (!keySet_) return GetDefaultColorKey(key);
    *key = key_;
    return S_OK;
  }
  STDMETHODIMP SetColorKey(COLORKEY* key) override {
    if (!key) return E_POINTER;
    if ((key->KeyType & ~static_cast<DWORD>(CK_INDEX | CK_RGB)) != 0) return E_INVALIDARG;
    key_ = *key;
    keySet_ = true;
    char line[160];
    std::snprintf(line, sizeof line,
                  "COLORKEY KeyType=%lu PaletteIndex=%lu LowColorValue=0x%08lx HighColorValue=0x%08lx",
                  static_cast<unsigned long>(key->KeyType), static_cast<unsigned long>(key->PaletteIndex),
                  static_cast<unsigned long>(key->LowColorValue), static_cast<unsigned long>(key->HighColorValue));
    record(line);
    return S_OK;
  }
  STDMETHODIMP GetWindowHandle(HWND*) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipList(RECT*, RECT*, RGNDATA**) override { return E_NOTIMPL; }
  STDMETHODIMP GetVideoPosition(RECT*, RECT*) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IOverlayNotify*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise() override { return E_NOTIMPL; }

 private:
  MixerOutput& output_;
  COLORKEY key_{};
  bool keySet_ = false;
  ScreenOverlay overlay_;
  DWORD lastAsked_ = 0;
  bool asked_ = false;
  bool visible_ = false;
  RECT where_{};
  RECT logged_{};
};

class OverlayMixer final : public winapps::Filter {
 public:
  explicit OverlayMixer(const CLSID& clsid) : Filter(clsid), output_(this, input_), input_(this, output_) {}
  std::vector<winapps::Pin*> pins() override { return {&input_, &output_}; }

 protected:
  void onStopped() override { input_.hideOverlay(); }

 private:
  MixerOutput output_;
  MixerInput input_;
};

}  // namespace

HRESULT createOverlayMixer(const CLSID& clsid, IUnknown** made) {
  *made = static_cast<IBaseFilter*>(new OverlayMixer(clsid));
  return S_OK;
}

}  // namespace quorvel::standins
