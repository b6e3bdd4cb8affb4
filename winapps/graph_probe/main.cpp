// graph_probe: builds the capture graph the way the tool does (a camera, the Sample
// Grabber held to 24-bit RGB, the Null Renderer, the DV filters, the Overlay Mixer,
// then the capture and the preview branch) and prints what the system made of it:
// every answer, every filter and connection, what the grabber says before and
// after the first frame, and the video window. The Wine suite holds these against
// what the Windows documentation says. The same source builds against our POSIX
// layer, so the two answers can be set side by side.
//
//   graph_probe [camera index [ms]]   one "key value..." line per finding; after Run it
//                                     waits up to ms (20000) for the grabber's first frame
#include "quorvel/dshow.h"
#include "quorvel/win.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Nulls the caller's pointer, so one variable can serve each turn of an enumeration; a pointer
// still null after a failed call is passed over.
template <typename T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Our names are plain ASCII.
std::string narrow(const wchar_t* w) {
  std::string text;
  for (; w && *w; ++w) text += *w < 128 ? static_cast<char>(*w) : '?';
  return text;
}

std::string guidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// Flushed after each line, so the findings so far are out even if the next system call hangs or
// crashes.
void say(const char* key, const std::string& value) {
  std::printf("%s %s\n", key, value.c_str());
  std::fflush(stdout);
}

// HRESULT is signed: where long has 64 bits, casting it straight to unsigned long would turn
// 80004005 into ffffffff80004005, too long for text. Going through unsigned int keeps eight
// digits.
std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(static_cast<unsigned int>(hr)));
  return text;
}

std::string filterName(IBaseFilter* f) {
  FILTER_INFO info{};
  if (FAILED(f->QueryFilterInfo(&info))) return "?";
  // QueryFilterInfo hands back a counted reference to the graph; keeping it would stop the graph
  // from being destroyed.
  release(info.pGraph);
  return narrow(info.achName);
}

std::string pinName(IPin* p) {
  PIN_INFO info{};
  if (FAILED(p->QueryPinInfo(&info))) return "?";
  std::string name = filterName(info.pFilter) + "/" + narrow(info.achName);
  release(info.pFilter);
  return name;
}

// Returns the caller's own reference, or null when creation failed; the graph takes its own in
// AddFilter. If only AddFilter fails, the answer is printed and the filter still returned.
IBaseFilter* add(IGraphBuilder* graph, const CLSID& clsid, const wchar_t* name) {
  IBaseFilter* f = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&f));
  say("create", narrow(name) + " " + hex(hr));
  if (SUCCEEDED(hr)) say("add", narrow(name) + " " + hex(graph->AddFilter(f, name)));
  return f;
}

// Every output pin's connection, with the size it agreed on.
void listGraph(IGraphBuilder* graph) {
  IEnumFilters* filters = nullptr;
  if (FAILED(graph->EnumFilters(&filters))) return;
  IBaseFilter* f = nullptr;
  // Next answers S_FALSE at the end, which is a success code, so the loops compare with S_OK. The
  // count may be null only because one item is asked for.
  while (filters->Next(1, &f, nullptr) == S_OK) {
    CLSID clsid{};
    f->GetClassID(&clsid);
    say("filter", filterName(f) + " " + guidText(clsid));
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(f->EnumPins(&pins))) {
      IPin* pin = nullptr;
      while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        IPin* peer = nullptr;
        // Looking from the output side lists each connection once. ConnectedTo fails on an
        // unconnected pin, which then prints nothing.
        if (dir == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(&peer))) {
          AM_MEDIA_TYPE mt{};
          std::string size = "?";
          if (SUCCEEDED(pin->ConnectionMediaType(&mt)) && mt.formattype == FORMAT_VideoInfo && mt.pbFormat) {
            const BITMAPINFOHEADER& b = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
            size = std::to_string(b.biWidth) + "x" + std::to_string(b.biHeight) + "x" + std::to_string(b.biBitCount);
          }
          // The type is our copy: its format block and pUnk are ours to free. Zeroed at the start,
          // it leaves nothing to free if the query failed.
          if (mt.cbFormat) CoTaskMemFree(mt.pbFormat);
          release(mt.pUnk);
          say("link", pinName(pin) + " -> " + pinName(peer) + " " + size);
          release(peer);
        }
        release(pin);
      }
      release(pins);
    }
    release(f);
  }
  release(filters);
}

// What an ordinary capture program asks of the camera's output pin: its category and
// the formats it can be set to. Our POSIX layer has no IKsPropertySet (the tool asks
// for none), so there the pin's category is not described; its formats are.
void describeCapturePin(IBaseFilter* camera) {
  IEnumPins* pins = nullptr;
  if (FAILED(camera->EnumPins(&pins))) return;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
#if defined(_WIN32)
    IKsPropertySet* props = nullptr;
    if (SUCCEEDED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props)))) {
      GUID category{};
      DWORD got = 0;
      const HRESULT hr =
          props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &got);
      say("pin_category", hex(hr) + " " + guidText(category));
      release(props);
    }
#endif
    IAMStreamConfig* config = nullptr;
    if (SUCCEEDED(pin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&config)))) {
      int count = 0, size = 0;
      config->GetNumberOfCapabilities(&count, &size);
      for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        // GetStreamCaps fills a structure of the size reported by GetNumberOfCapabilities, so it
        // is called only when that is the size of caps; a larger one would be written past its
        // end.
        if (size == sizeof caps && config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)) == S_OK && mt) {
          const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
          // The interval is in 100 ns units, so 30 frames a second shows as 333333. SetFormat runs
          // for each listed format, so the camera is left on the last one it accepted when the
          // graph is built.
          say("stream_caps", std::to_string(info->bmiHeader.biWidth) + "x" + std::to_string(info->bmiHeader.biHeight) +
                                 "x" + std::to_string(info->bmiHeader.biBitCount) + " " +
                                 std::to_string(static_cast<long long>(caps.MinFrameInterval)) + " " +
                                 hex(config->SetFormat(mt)));
          if (mt->cbFormat) CoTaskMemFree(mt->pbFormat);
          release(mt->pUnk);
          CoTaskMemFree(mt);
        }
      }
      release(config);
    }
    release(pin);
  }
  release(pins);
}

}  // namespace

// Exit codes tell how far it got: 2 without a graph or builder, 3 without a camera, 4 when the
// index is past the last one, 5 when the camera cannot be bound. The done line appears only after
// a full run.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  // The words that are numbers: some C runtimes pass the program's name too.
  long numbers[2] = {0, 20000};
  int found = 0;
  for (const char* p = commandLine ? commandLine : ""; *p && found < 2;) {
    while (*p == ' ') ++p;
    const char* end = p;
    while (*end >= '0' && *end <= '9') ++end;
    // A word counts only if it is digits to its end: from "probe.exe 1 5000" the name is passed
    // over, then 1 becomes the index and 5000 the wait. "2nd" and "-1" are passed over as well.
    if (end > p && (*end == ' ' || !*end)) numbers[found++] = std::strtol(p, nullptr, 10);
    while (*end && *end != ' ') ++end;
    p = end;
  }
  const int index = static_cast<int>(numbers[0]);
  const DWORD waitMs = static_cast<DWORD>(numbers[1]);
  say("camera", std::to_string(index));
  CoInitialize(nullptr);
  IGraphBuilder* graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph));
  ICaptureGraphBuilder2* builder = nullptr;
  CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                   reinterpret_cast<void**>(&builder));
  if (!graph || !builder) return 2;
  // Must precede RenderStream, or the builder would make a graph of its own, without our filters.
  builder->SetFiltergraph(graph);

  ICreateDevEnum* devices = nullptr;
  IEnumMoniker* cameras = nullptr;
  CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                   reinterpret_cast<void**>(&devices));
  HRESULT hr = devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &cameras, 0);
  say("devices", hex(hr));
  // An empty category answers S_FALSE with a null enumerator, so testing FAILED would go on to use
  // that null.
  if (hr != S_OK) return 3;
  IMoniker* moniker = nullptr;
  for (int i = 0; cameras->Next(1, &moniker, nullptr) == S_OK; ++i) {
    IPropertyBag* bag = nullptr;
    VARIANT name;
    VariantInit(&name);
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) &&
        SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)))
      say("device", std::to_string(i) + " " + narrow(name.bstrVal));
    VariantClear(&name);
    release(bag);
    release(moniker);
  }
  // The listing ran the enumerator to its end. From the start again, index 2 skips two cameras and
  // takes the third; with only two, Next fails and the program ends with 4.
  cameras->Reset();
  if (index) say("skip", hex(cameras->Skip(index)));
  if (cameras->Next(1, &moniker, nullptr) != S_OK) return 4;
  {
    IPropertyBag* bag = nullptr;
    VARIANT name;
    VariantInit(&name);
    if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) &&
        SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)))
      say("selected", narrow(name.bstrVal));
    VariantClear(&name);
    release(bag);
  }
  IBaseFilter* camera = nullptr;
  hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&camera));
  say("bind", hex(hr));
  if (FAILED(hr)) return 5;
  say("add", "Capture Filter " + hex(graph->AddFilter(camera, L"Capture Filter")));
  describeCapturePin(camera);

  IBaseFilter* grabberFilter = add(graph, CLSID_SampleGrabber, L"Sample Grabber");
  ISampleGrabber* grabber = nullptr;
  grabberFilter->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(&grabber));
  // A partial type: the fields left zero do not restrict the connection. It has to be set before
  // RenderStream, since the grabber checks it while its pins connect.
  AM_MEDIA_TYPE want{};
  want.majortype = MEDIATYPE_Video;
  want.subtype = MEDIASUBTYPE_RGB24;
  grabber->SetMediaType(&want);
  // One-shot off lets the graph run on after the first frame; buffering is what gives
  // GetCurrentBuffer a sample to report.
  grabber->SetOneShot(FALSE);
  grabber->SetBufferSamples(TRUE);
  IBaseFilter* nullRenderer = add(graph, CLSID_NullRenderer, L"Null Renderer");
  IBaseFilter* dvEnc = add(graph, CLSID_DVVideoEnc, L"DV Video Encoder");
  IBaseFilter* dvDec = add(graph, CLSID_DVVideoCodec, L"DV Video Decoder");
  IBaseFilter* mixer = add(graph, CLSID_OverlayMixer, L"Overlay Mixer");

  LONG bytes = 0;
  say("buffer_unconnected", hex(grabber->GetCurrentBuffer(&bytes, nullptr)));
  say("render_capture",
      hex(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera, grabberFilter, nullRenderer)));
  // The mixer is the filter in between and the renderer is null, so the builder picks the default
  // one. Success codes other than 0 are possible, such as VFW_S_NOPREVIEWPIN.
  say("render_preview", hex(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera, mixer, nullptr)));
  listGraph(graph);

  IVideoWindow* window = nullptr;
  graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window));
  HWND owner = CreateWindowExA(0, "STATIC", "probe owner", WS_POPUP | WS_VISIBLE, 100, 100, 320, 240, nullptr, nullptr,
                               nullptr, nullptr);
  if (window) {
    // The owner comes first: the child style needs a parent, and the position is then counted from
    // the owner's client area.
    say("put_owner", hex(window->put_Owner(reinterpret_cast<OAHWND>(owner))));
    say("put_style", hex(window->put_WindowStyle(WS_CHILD)));
    say("set_position", hex(window->SetWindowPosition(0, 0, 320, 240)));
  }
  IMediaControl* control = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  say("buffer_before_run", hex(grabber->GetCurrentBuffer(&bytes, nullptr)));
  say("run", hex(control->Run()));
  say("buffer_at_run", hex(grabber->GetCurrentBuffer(&bytes, nullptr)));
  // Polled until the first frame is there or the time is up, so that a loaded machine
  // only makes it later.
  HRESULT got = E_FAIL;
  // Unsigned subtraction stays right when the tick count wraps: from FFFFFFF0 to 00000010 is 32
  // ms. The loop asks at least once, even with a wait of 0.
  const DWORD waitFrom = GetTickCount();
  do {
    // The owner window belongs to this thread, so its messages are handled here; the video window
    // can send it some and wait for the answer.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(20);
    bytes = 0;
    got = grabber->GetCurrentBuffer(&bytes, nullptr);
  } while (FAILED(got) && GetTickCount() - waitFrom < waitMs);
  say("buffer_later", hex(got) + " " + std::to_string(bytes));
  if (window) {
    HWND video = nullptr;
    for (HWND child = FindWindowExA(owner, nullptr, nullptr, nullptr); child;
         child = FindWindowExA(owner, child, nullptr, nullptr))
      video = child;
    RECT r{};
    if (video) GetWindowRect(video, &r);
    // Found flag, style, screen position and size. A child filling the owner ends the line with
    // 100 100 320 240; with no child all fields are zero.
    char text[128];
    std::snprintf(text, sizeof text, "%d %08lx %ld %ld %ld %ld", video != nullptr,
                  video ? static_cast<unsigned long>(GetWindowLongA(video, GWL_STYLE)) : 0ul, static_cast<long>(r.left),
                  static_cast<long>(r.top), static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
    say("video_window", text);
  }
  control->Stop();
  if (window) {
    // Hidden first, so it does not flash up as a top-level window when the owner is taken away. It
    // must be unowned before the graph is released, or messages could still go to the old owner.
    window->put_Visible(OAFALSE);
    window->put_Owner(0);
  }
  // These references go before CoUninitialize, which may unload the DLLs their code lives in.
  release(control);
  release(window);
  release(mixer);
  release(dvDec);
  release(dvEnc);
  release(nullRenderer);
  release(grabber);
  release(grabberFilter);
  release(camera);
  release(moniker);
  release(cameras);
  release(devices);
  release(builder);
  release(graph);
  CoUninitialize();
  say("done", "0");
  return 0;
}
