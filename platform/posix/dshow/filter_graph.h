// The filter graph manager: the graph's filters and their names, the connection
// search, the run state with its one streaming thread, and the video window of the
// graph's renderer, which it hands out as its own IVideoWindow.
//
// The graph holds one reference to each of its filters; a filter knows its graph only
// by pointer. Everything that changes what samples can reach (connections, the filter
// list, the state) happens under the stream lock, which the streaming thread holds
// while it delivers a frame: once RemoveFilter returns, no sample reaches that filter.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "dshow/calls.h"
#include "dshow/streaming_thread.h"

namespace quorvel::dshow {

class Filter;
class Pin;
class VideoRenderer;

class FilterGraph final : public com::Implements<IGraphBuilder, IMediaControl, IVideoWindow> {
 public:
  FilterGraph();

  std::recursive_mutex& streamLock() const { return streamLock_; }
  // Changes whenever a filter joins or leaves; the filter enumerators compare it.
  unsigned long version() const;
  std::vector<Filter*> filters() const;
  bool contains(const Filter* filter) const;
  FILTER_STATE state() const { return state_; }
  // The graph's first video renderer, or null.
  VideoRenderer* videoRenderer() const;

  // The same work as AddFilter and RemoveFilter, without the tool's faults.
  HRESULT addFilter(Filter* filter, LPCWSTR name);
  HRESULT removeFilter(Filter* filter);
  // Connects `output` to `input`, directly when they agree, else through a filter
  // already in the graph or a new colour converter. Filters it adds stay in the graph.
  HRESULT connectPins(Pin* output, Pin* input);

  // IFilterGraph
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* pFilter) override;
  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
  HRESULT STDMETHODCALLTYPE Reconnect(IPin* ppin) override;
  HRESULT STDMETHODCALLTYPE Disconnect(IPin* ppin) override;
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override;
  // IGraphBuilder
  HRESULT STDMETHODCALLTYPE Connect(IPin* ppinOut, IPin* ppinIn) override;
  HRESULT STDMETHODCALLTYPE Render(IPin* ppinOut) override;
  HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
  HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                            IBaseFilter** ppFilter) override;
  HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR hFile) override;
  HRESULT STDMETHODCALLTYPE Abort() override;
  HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override;

  // IMediaControl
  HRESULT STDMETHODCALLTYPE Run() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE GetState(LONG msTimeout, OAFilterState* pfs) override;
  HRESULT STDMETHODCALLTYPE RenderFile(BSTR strFilename) override;
  HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) override;
  HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch** ppUnk) override;
  HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch** ppUnk) override;
  HRESULT STDMETHODCALLTYPE StopWhenReady() override;

  // IVideoWindow, passed on to the renderer (graph_window.cpp)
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
  void teardown() override;

  void changeState(FILTER_STATE to);
  // The renderer's IVideoWindow for a forwarded call, or the graph's answer when there
  // is none to forward to.
  HRESULT windowFor(IVideoWindow** window) const;

  mutable std::recursive_mutex streamLock_;
  std::vector<Filter*> filters_;  // in the order they joined
  unsigned long version_ = 0;
  FILTER_STATE state_ = State_Stopped;
  StreamingThread streaming_{streamLock_};
};

FilterGraph* graphOf(IUnknown* unknown);

}  // namespace quorvel::dshow
