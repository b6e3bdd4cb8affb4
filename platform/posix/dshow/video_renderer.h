// The default video renderer the builder puts at the end of a preview branch: one
// input pin and a real window of our user layer, made with the renderer and destroyed
// with it. It counts the frames that reach it and keeps none. Its IVideoWindow is the
// one the graph manager hands out; the graph checks the tool's faults before it
// passes a call on, so the renderer's own methods do not check them again.
#pragma once

#include <atomic>

#include "dshow/filter.h"

namespace quorvel::dshow {

class VideoRenderer final : public Filter, public IVideoWindow {
 public:
  VideoRenderer();
  QUORVEL_DSHOW_IUNKNOWN

  HWND window() const { return window_; }
  bool inputConnected() const;
  long long framesReceived() const { return frames_.load(); }

  bool acceptsInput(const Pin& input, const MediaType& type) const override;
  void pinConnected(Pin& pin) override;
  void receive(Pin& input, const Sample& sample) override;

  // IVideoWindow (video_window.cpp)
  HRESULT STDMETHODCALLTYPE put_Caption(BSTR strCaption) override;
  HRESULT STDMETHODCALLTYPE get_Caption(BSTR* strCaption) override;
  HRESULT STDMETHODCALLTYPE put_WindowStyle(LONG WindowStyle) override;
  HRESULT STDMETHODCALLTYPE get_WindowStyle(LONG* WindowStyle) override;
  HRESULT STDMETHODCALLTYPE put_WindowStyleEx(LONG WindowStyleEx) override;
  HRESULT STDMETHODCALLTYPE get_WindowStyleEx(LONG* WindowStyleEx) override;
  HRESULT STDMETHODCALLTYPE put_AutoShow(LONG AutoShow) override;
  HRESULT STDMETHODCALLTYPE get_AutoShow(LONG* AutoShow) override;
  HRESULT STDMETHODCALLTYPE put_WindowState(LONG WindowState) override;
  HRESULT STDMETHODCALLTYPE get_WindowState(LONG* WindowState) override;
  HRESULT STDMETHODCALLTYPE put_BackgroundPalette(LONG BackgroundPalette) override;
  HRESULT STDMETHODCALLTYPE get_BackgroundPalette(LONG* pBackgroundPalette) override;
  HRESULT STDMETHODCALLTYPE put_Visible(LONG Visible) override;
  HRESULT STDMETHODCALLTYPE get_Visible(LONG* pVisible) override;
  HRESULT STDMETHODCALLTYPE put_Left(LONG Left) override;
  HRESULT STDMETHODCALLTYPE get_Left(LONG* pLeft) override;
  HRESULT STDMETHODCALLTYPE put_Width(LONG Width) override;
  HRESULT STDMETHODCALLTYPE get_Width(LONG* pWidth) override;
  HRESULT STDMETHODCALLTYPE put_Top(LONG Top) override;
  HRESULT STDMETHODCALLTYPE get_Top(LONG* pTop) override;
  HRESULT STDMETHODCALLTYPE put_Height(LONG Height) override;
  HRESULT STDMETHODCALLTYPE get_Height(LONG* pHeight) override;
  HRESULT STDMETHODCALLTYPE put_Owner(OAHWND Owner) override;
  HRESULT STDMETHODCALLTYPE get_Owner(OAHWND* Owner) override;
  HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND Drain) override;
  HRESULT STDMETHODCALLTYPE get_MessageDrain(OAHWND* Drain) override;
  HRESULT STDMETHODCALLTYPE get_BorderColor(LONG* Color) override;
  HRESULT STDMETHODCALLTYPE put_BorderColor(LONG Color) override;
  HRESULT STDMETHODCALLTYPE get_FullScreenMode(LONG* FullScreenMode) override;
  HRESULT STDMETHODCALLTYPE put_FullScreenMode(LONG FullScreenMode) override;
  HRESULT STDMETHODCALLTYPE SetWindowForeground(LONG Focus) override;
  HRESULT STDMETHODCALLTYPE NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) override;
  HRESULT STDMETHODCALLTYPE SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;
  HRESULT STDMETHODCALLTYPE GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
  HRESULT STDMETHODCALLTYPE GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) override;
  HRESULT STDMETHODCALLTYPE GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) override;
  HRESULT STDMETHODCALLTYPE GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;
  HRESULT STDMETHODCALLTYPE HideCursor(LONG HideCursor) override;
  HRESULT STDMETHODCALLTYPE IsCursorHidden(LONG* CursorHidden) override;

 private:
  void* findInterface(REFIID iid) override;
  void stateChanged(FILTER_STATE from, FILTER_STATE to) override;
  void release() override;
  HRESULT placeWindow(LONG left, LONG top, LONG width, LONG height, UINT flags);

  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  HWND messageDrain_ = nullptr;
  LONG autoShow_ = OATRUE;
  LONG backgroundPalette_ = OAFALSE;
  LONG borderColor_ = 0;
  LONG cursorHidden_ = OAFALSE;
  std::atomic<long long> frames_{0};
};

}  // namespace quorvel::dshow
