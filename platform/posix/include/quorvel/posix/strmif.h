// DirectShow's streaming interfaces as the tool sees them on a POSIX host: media types,
// pins, filters, the filter graph, the capture graph builder and the overlay, with the
// names, values, layouts and method order of the Windows SDK. Our own graph and filters
// (platform/posix/dshow) answer them. Including this file also gives the graph's
// control and window interfaces and the Sample Grabber (control.h, qedit.h here).
#pragma once

#include "quorvel/posix/amvideo.h"
#include "quorvel/posix/objbase.h"
#include "quorvel/posix/oleauto.h"

// ---- results ------------------------------------------------------------------------------
// The codes the graph and its filters give; the values are the SDK's.

#ifndef VFW_S_DUPLICATE_NAME
#define VFW_S_DUPLICATE_NAME ((HRESULT)0x0004022DL)
#endif
#ifndef VFW_S_STATE_INTERMEDIATE
// A success code: its top bit is clear, so SUCCEEDED accepts it. A caller that needs the state
// change to be finished has to compare against this value explicitly.
#define VFW_S_STATE_INTERMEDIATE ((HRESULT)0x00040237L)
#endif
#ifndef VFW_S_NOPREVIEWPIN
#define VFW_S_NOPREVIEWPIN ((HRESULT)0x0004027EL)
#endif
#ifndef VFW_E_INVALIDMEDIATYPE
// The literal is written with L, and a POSIX long has 64 bits, so before the cast it is a positive
// number. The cast to the 32-bit HRESULT makes it negative, which FAILED tests for and which lets
// it compare equal to a returned HRESULT.
#define VFW_E_INVALIDMEDIATYPE ((HRESULT)0x80040200L)
#endif
#ifndef VFW_E_NEED_OWNER
#define VFW_E_NEED_OWNER ((HRESULT)0x80040202L)
#endif
#ifndef VFW_E_ENUM_OUT_OF_SYNC
#define VFW_E_ENUM_OUT_OF_SYNC ((HRESULT)0x80040203L)
#endif
#ifndef VFW_E_ALREADY_CONNECTED
#define VFW_E_ALREADY_CONNECTED ((HRESULT)0x80040204L)
#endif
#ifndef VFW_E_FILTER_ACTIVE
#define VFW_E_FILTER_ACTIVE ((HRESULT)0x80040205L)
#endif
#ifndef VFW_E_NO_ACCEPTABLE_TYPES
#define VFW_E_NO_ACCEPTABLE_TYPES ((HRESULT)0x80040207L)
#endif
#ifndef VFW_E_INVALID_DIRECTION
#define VFW_E_INVALID_DIRECTION ((HRESULT)0x80040208L)
#endif
#ifndef VFW_E_NOT_CONNECTED
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209L)
#endif
#ifndef VFW_E_NO_INTERFACE
#define VFW_E_NO_INTERFACE ((HRESULT)0x80040215L)
#endif
#ifndef VFW_E_NOT_FOUND
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216L)
#endif
#ifndef VFW_E_CANNOT_CONNECT
#define VFW_E_CANNOT_CONNECT ((HRESULT)0x80040217L)
#endif
#ifndef VFW_E_NOT_OVERLAY_CONNECTION
#define VFW_E_NOT_OVERLAY_CONNECTION ((HRESULT)0x8004021BL)
#endif
#ifndef VFW_E_NO_PALETTE_AVAILABLE
#define VFW_E_NO_PALETTE_AVAILABLE ((HRESULT)0x8004021CL)
#endif
#ifndef VFW_E_NOT_STOPPED
#define VFW_E_NOT_STOPPED ((HRESULT)0x80040224L)
#endif
#ifndef VFW_E_WRONG_STATE
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227L)
#endif
#ifndef VFW_E_TYPE_NOT_ACCEPTED
#define VFW_E_TYPE_NOT_ACCEPTED ((HRESULT)0x8004022AL)
#endif
#ifndef VFW_E_DUPLICATE_NAME
// Same low word as VFW_S_DUPLICATE_NAME (0x022D), but with the severity bit set: 0x8004022D fails
// where 0x0004022D succeeds. Mixing up the two names turns a warning into an error or the reverse.
#define VFW_E_DUPLICATE_NAME ((HRESULT)0x8004022DL)
#endif
#ifndef VFW_E_CIRCULAR_GRAPH
#define VFW_E_CIRCULAR_GRAPH ((HRESULT)0x80040231L)
#endif
#ifndef VFW_E_NOT_IN_GRAPH
#define VFW_E_NOT_IN_GRAPH ((HRESULT)0x8004025FL)
#endif

// ---- records --------------------------------------------------------------------------------

typedef struct _AMMediaType {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  // Tells how the block at pbFormat is to be read, for example FORMAT_VideoInfo or FORMAT_DvInfo.
  // Check it, and that cbFormat is large enough, before casting pbFormat.
  GUID formattype;
  IUnknown* pUnk;  // unused, always null in our types
  // Has to stay in step with pbFormat. Assigning one record to another copies the pointer and not
  // the block, so a real copy needs its own allocation of this many bytes, or both records would
  // free the same one.
  ULONG cbFormat;
  BYTE* pbFormat;  // CoTaskMemAlloc'd block of cbFormat bytes
} AM_MEDIA_TYPE;

// Three GUIDs and three 32-bit fields fill 60 bytes; padding brings pUnk to 64, cbFormat sits at
// 72, and padding again puts pbFormat at 80, which ends the record at 88. A long of 64 bits in
// place of ULONG or BOOL would break this.
static_assert(sizeof(AM_MEDIA_TYPE) == 88, "AM_MEDIA_TYPE as on 64-bit Windows");

typedef enum _PinDirection { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 } PIN_DIRECTION;

// The values rise with activity. A filter passes through State_Paused on its way between stopped
// and running, in both directions.
typedef enum _FilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 } FILTER_STATE;

// Counts characters, not bytes, and includes the terminating null. With the 32-bit WCHAR of this
// host a name array takes 512 bytes instead of 256, so the records that hold one are larger than
// on Windows.
#define MAX_PIN_NAME 128
#define MAX_FILTER_NAME 128

// The info records below hold pointers to the first two before their definitions, and the filter
// and graph interfaces refer to each other, so the names have to be known up front.
struct IBaseFilter;
struct IFilterGraph;
struct IFileSinkFilter;
struct IAMCopyCaptureFileProgress;
struct IOverlayNotify;
// Incomplete here: the overlay methods pass pointers to these records, and code that reads their
// members needs a full definition first.
typedef struct tagPALETTEENTRY PALETTEENTRY;
typedef struct _RGNDATA RGNDATA;

// Filled by IPin::QueryPinInfo. Each successful call hands over a reference in pFilter, so a
// caller that wants just the name or direction still has to release it.
typedef struct _PinInfo {
  IBaseFilter* pFilter;  // AddRef'd for the caller
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
} PIN_INFO;

typedef struct _FilterInfo {
  WCHAR achName[MAX_FILTER_NAME];
  // Null when the filter is in no graph, so test it before calling Release.
  IFilterGraph* pGraph;  // AddRef'd for the caller when the filter is in a graph
} FILTER_INFO;

// Values for COLORKEY::KeyType, which says which other members count: CK_INDEX goes with
// PaletteIndex, CK_RGB with the low and high colour values. They are separate bits and can be
// combined.
enum { CK_NOCOLORKEY = 0x0, CK_INDEX = 0x1, CK_RGB = 0x2 };

typedef struct tagCOLORKEY {
  DWORD KeyType;
  DWORD PaletteIndex;
  // The two colours bound a range, and equal values key a single colour. COLORREF keeps red in the
  // low byte, so RGB(255, 0, 16) is 0x001000FF.
  COLORREF LowColorValue;
  COLORREF HighColorValue;
} COLORKEY;

static_assert(sizeof(COLORKEY) == 16, "COLORKEY as on Windows");

// ---- interfaces -----------------------------------------------------------------------------

typedef DWORD_PTR HEVENT;
// An integer type, unlike HANDLE, which is a void pointer here, so passing a handle to the advise
// methods takes an explicit cast.
typedef DWORD_PTR HSEMAPHORE;

// Times are in units of 100 nanoseconds, so one second is 10000000. The cookie an advise call
// gives back is what Unadvise takes to cancel that request.
struct IReferenceClock : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTime) = 0;
  virtual HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                               DWORD_PTR* pdwAdviseCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                   HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR dwAdviseCookie) = 0;
};

struct IPin;
struct IEnumMediaTypes;

struct IEnumMediaTypes : public IUnknown {
  // Gives S_FALSE when it returns fewer items than asked for. SUCCEEDED accepts S_FALSE, so a loop
  // has to test for S_OK or it won't stop at the end. The caller owns each record returned and
  // frees its pbFormat block first, then the record itself with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppEnum) = 0;
};

// The order of the methods fixes their vtable slots, so adding or moving one changes the binary
// interface for every caller and implementer.
struct IPin : public IUnknown {
  // Called on the output pin, which then offers the type to the other pin through
  // ReceiveConnection. A null pmt leaves the pins to negotiate a type.
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
  // Breaks this pin's side of the connection; its peer needs a Disconnect of its own, or it goes
  // on believing it is connected.
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) = 0;
  // Fills the caller's record with a copy whose pbFormat block belongs to the caller, who frees
  // that block but not the record.
  virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) = 0;
  // A refusal comes back as S_FALSE, which SUCCEEDED takes for a yes; compare with S_OK.
  virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) = 0;
  virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
  virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};

struct IEnumPins : public IUnknown {
  // As with the other enumerators, S_FALSE marks a short count. Each pin returned carries a
  // reference for the caller to release.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) = 0;
};

struct IMediaFilter : public IPersist {
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
  // tStart is the clock time that matches stream time zero: a sample stamped t is due when the
  // clock reads tStart + t.
  virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) = 0;
  // Can return VFW_S_STATE_INTERMEDIATE when the timeout runs out before the change is complete.
  virtual HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) = 0;
};

struct IBaseFilter : public IMediaFilter {
  virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) = 0;
  // Takes the identifier that IPin::QueryId gives, which need not be the name in PIN_INFO.
  virtual HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) = 0;
  // The graph calls this when it adds the filter, and with a null pGraph when it removes it. The
  // filter keeps the pointer without AddRef: the graph already holds the filter, and a reference
  // back would keep both alive for good.
  virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) = 0;
};

struct IEnumFilters : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cFilters) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** ppEnum) = 0;
};

struct IFilterGraph : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* pFilter) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
  // Joins the two pins as they are, with no filter put between them, in contrast to
  // IGraphBuilder::Connect, which may add converters.
  virtual HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reconnect(IPin* ppin) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disconnect(IPin* ppin) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : public IFilterGraph {
  // May insert intermediate filters, so on success the two pins are not necessarily connected to
  // each other; ConnectedTo shows the actual peer.
  virtual HRESULT STDMETHODCALLTYPE Connect(IPin* ppinOut, IPin* ppinIn) = 0;
  virtual HRESULT STDMETHODCALLTYPE Render(IPin* ppinOut) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                                    IBaseFilter** ppFilter) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR hFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShouldOperationContinue() = 0;
};

struct ICaptureGraphBuilder2 : public IUnknown {
  // Comes before rendering, so that the builder works on the caller's graph and the filters added
  // to it.
  virtual HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder* pfg) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder** ppfg) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOutputFileName(const GUID* pType, LPCOLESTR lpstrFile, IBaseFilter** ppf,
                                                      IFileSinkFilter** ppSink) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindInterface(const GUID* pCategory, const GUID* pType, IBaseFilter* pf,
                                                  REFIID riid, void** ppint) = 0;
  // Can succeed with VFW_S_NOPREVIEWPIN when a preview is asked of a device without a preview pin.
  // A null renderer leaves the choice of one to the builder.
  virtual HRESULT STDMETHODCALLTYPE RenderStream(const GUID* pCategory, const GUID* pType, IUnknown* pSource,
                                                 IBaseFilter* pfCompressor, IBaseFilter* pfRenderer) = 0;
  virtual HRESULT STDMETHODCALLTYPE ControlStream(const GUID* pCategory, const GUID* pType, IBaseFilter* pFilter,
                                                  REFERENCE_TIME* pstart, REFERENCE_TIME* pstop, WORD wStartCookie,
                                                  WORD wStopCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE AllocCapFile(LPCOLESTR lpstr, unsigned long long dwlSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyCaptureFile(LPOLESTR lpwstrOld, LPOLESTR lpwstrNew, int fAllowEscAbort,
                                                    IAMCopyCaptureFileProgress* pCallback) = 0;
  // num counts matching pins from zero, and a true fUnconnected leaves connected pins out of the
  // match. The pin returned is the caller's to release.
  virtual HRESULT STDMETHODCALLTYPE FindPin(IUnknown* pSource, PIN_DIRECTION pindir, const GUID* pCategory,
                                            const GUID* pType, BOOL fUnconnected, int num, IPin** ppPin) = 0;
};

// The formats a capture pin offers, and the one it is set to. VIDEO_STREAM_CONFIG_CAPS is
// the record GetStreamCaps fills beside each format, with the SDK's layout.
typedef struct _VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  // Durations of one frame in 100-nanosecond units, so the minimum interval is the highest rate:
  // 333333 is about 30 frames a second.
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
} VIDEO_STREAM_CONFIG_CAPS;

// The members up to ShrinkTapsY take 100 bytes; four bytes of padding align the 64-bit intervals
// at 104, and the two bit rates end the record at 128.
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128, "VIDEO_STREAM_CONFIG_CAPS as on Windows");

struct IAMStreamConfig : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** ppmt) = 0;
  // piSize is the number of bytes GetStreamCaps writes to pSCC. Compare it with the size of the
  // record you mean to pass before the first call.
  virtual HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* piCount, int* piSize) = 0;
  // iIndex runs from zero to one below the count from GetNumberOfCapabilities. The media type is
  // allocated for the caller, who frees its format block and then the record, on each pass of a
  // loop.
  virtual HRESULT STDMETHODCALLTYPE GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) = 0;
};

// Lets a source draw straight to the display: it learns the window, the rectangles and the colour
// key here instead of delivering pixels in samples.
struct IOverlay : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetPalette(DWORD* pdwColors, PALETTEENTRY** ppPalette) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPalette(DWORD dwColors, PALETTEENTRY* pPalette) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultColorKey(COLORKEY* pColorKey) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetColorKey(COLORKEY* pColorKey) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetColorKey(COLORKEY* pColorKey) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWindowHandle(HWND* pHwnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClipList(RECT* pSourceRect, RECT* pDestinationRect, RGNDATA** ppRgnData) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVideoPosition(RECT* pSourceRect, RECT* pDestinationRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(IOverlayNotify* pOverlayNotify, DWORD dwInterests) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise() = 0;
};

// ---- identifiers ------------------------------------------------------------------------------

inline constexpr IID IID_IPin{0x56a86891, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IEnumPins{0x56a86892, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IEnumFilters{0x56a86893, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IBaseFilter{0x56a86895, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IMediaFilter{0x56a86899, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IFilterGraph{0x56a8689f, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IOverlay{0x56a868a1, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IGraphBuilder{0x56a868a9, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr IID IID_IEnumMediaTypes{0x89c31040, 0x846b, 0x11ce, {0x97, 0xd3, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
inline constexpr IID IID_IAMStreamConfig{0xc6e13340, 0x30ac, 0x11d0, {0xa1, 0x8c, 0x00, 0xa0, 0xc9, 0x11, 0x89, 0x56}};
inline constexpr IID IID_ICaptureGraphBuilder2{
    0x93e5a4e0, 0x2d50, 0x11d2, {0xab, 0xfa, 0x00, 0xa0, 0xc9, 0xc6, 0xe3, 0x8d}};

inline constexpr CLSID CLSID_FilterGraph{0xe436ebb3, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr CLSID CLSID_CaptureGraphBuilder2{
    0xbf87b6e1, 0x8c27, 0x11d0, {0xb3, 0xf0, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}};
inline constexpr CLSID CLSID_DVVideoEnc{0x13aa3650, 0xbb6f, 0x11d0, {0xaf, 0xb9, 0x00, 0xaa, 0x00, 0xb6, 0x7a, 0x42}};
inline constexpr CLSID CLSID_DVVideoCodec{0xb1b77c00, 0xc3e4, 0x11cf, {0xaf, 0x79, 0x00, 0xaa, 0x00, 0xb6, 0x7a, 0x42}};
inline constexpr CLSID CLSID_OverlayMixer{0xcd8743a1, 0x3736, 0x11d0, {0x9e, 0x69, 0x00, 0xc0, 0x4f, 0xd7, 0xc1, 0x5b}};
// Filters the graph inserts by itself; the tool never names them.
inline constexpr CLSID CLSID_VideoRenderer{
    0x70e102b0, 0x5556, 0x11ce, {0x97, 0xc0, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
inline constexpr CLSID CLSID_SmartTee{0xcc58e280, 0x8aa1, 0x11d1, {0xb3, 0xf1, 0x00, 0xaa, 0x00, 0x37, 0x61, 0xc5}};
inline constexpr CLSID CLSID_Colour{0x1643e180, 0x90f5, 0x11ce, {0x97, 0xd5, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};

// Passed by address as pCategory to the capture graph builder. Compare categories by value, since
// a caller may hold its own copy of the GUID.
inline constexpr GUID PIN_CATEGORY_CAPTURE{
    0xfb6c4281, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_PREVIEW{
    0xfb6c4282, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};

// The first field is a FOURCC in little-endian order: 0x73646976 is stored as 76 69 64 73, the
// letters "vids". The remaining fields are the common tail that such GUIDs share.
inline constexpr GUID MEDIATYPE_Video{0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MEDIATYPE_Interleaved{
    0x73766169, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// The RGB subtypes are not built from a FOURCC, so they can't be derived from biCompression, which
// is BI_RGB for both; biBitCount tells 24 from 32.
inline constexpr GUID MEDIASUBTYPE_RGB24{0xe436eb7d, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_RGB32{0xe436eb7e, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_Overlay{
    0xe436eb7f, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
// Built from its FOURCC like the major types above: 0x32595559 is stored as 59 55 59 32, "YUY2". A
// typo in the number would make comparisons fail silently.
inline constexpr GUID MEDIASUBTYPE_YUY2{0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID MEDIASUBTYPE_dvsd{0x64737664, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
inline constexpr GUID FORMAT_VideoInfo{0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
inline constexpr GUID FORMAT_DvInfo{0x05589f84, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};

#include "quorvel/posix/control.h"
#include "quorvel/posix/qedit.h"
