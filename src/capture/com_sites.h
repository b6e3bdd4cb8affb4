// The site numbers that the "NG" box shows after "@" (`80004005 @ 467`), one per COM
// call of the capture code that can fail. Users and support read them back to us,
// so each number stays what it is once given out; the scenario notes' table of sites
// (docs/scenario.md) is checked against this list, and the comment beside each is
// the call a scenario's fault names to make it fail.
#pragma once

namespace site {

// Pins and the colour key.
inline constexpr int enumPins = 129;          // IBaseFilter::EnumPins
inline constexpr int pinMediaType = 170;      // IPin::ConnectionMediaType
inline constexpr int overlayQuery = 213;      // QueryInterface:IID_IOverlay
inline constexpr int overlayColourKey = 222;  // IOverlay::SetColorKey

// The property pages.
inline constexpr int capturePagesQuery = 242;  // QueryInterface:IID_ISpecifyPropertyPages
inline constexpr int capturePagesList = 245;   // ISpecifyPropertyPages::GetPages
inline constexpr int outputPagesQuery = 272;   // QueryInterface:IID_ISpecifyPropertyPages
inline constexpr int outputPagesList = 275;    // ISpecifyPropertyPages::GetPages

// The camera list and the chosen camera.
inline constexpr int deviceEnumCreate = 329;  // CoCreateInstance:CLSID_SystemDeviceEnum
inline constexpr int cameraEnumCreate = 339;  // ICreateDevEnum::CreateClassEnumerator
inline constexpr int cameraSkip = 422;        // IEnumMoniker::Skip
inline constexpr int cameraBind = 439;        // IMoniker::BindToObject
inline constexpr int cameraAdd = 443;         // IGraphBuilder::AddFilter

// The filters of the graph.
inline constexpr int grabberCreate = 463;         // CoCreateInstance:CLSID_SampleGrabber
inline constexpr int grabberAdd = 467;            // IGraphBuilder::AddFilter
inline constexpr int grabberQuery = 472;          // QueryInterface:IID_ISampleGrabber
inline constexpr int grabberMediaType = 478;      // ISampleGrabber::SetMediaType
inline constexpr int grabberOneShot = 482;        // ISampleGrabber::SetOneShot
inline constexpr int grabberBufferSamples = 486;  // ISampleGrabber::SetBufferSamples
inline constexpr int nullRendererCreate = 498;    // CoCreateInstance:CLSID_NullRenderer
inline constexpr int nullRendererAdd = 502;       // IGraphBuilder::AddFilter
inline constexpr int dvEncoderCreate = 515;       // CoCreateInstance:CLSID_DVVideoEnc
inline constexpr int dvEncoderAdd = 519;          // IGraphBuilder::AddFilter
inline constexpr int dvDecoderCreate = 526;       // CoCreateInstance:CLSID_DVVideoCodec
inline constexpr int dvDecoderAdd = 530;          // IGraphBuilder::AddFilter
inline constexpr int overlayMixerCreate = 542;    // CoCreateInstance:CLSID_OverlayMixer
inline constexpr int overlayMixerAdd = 546;       // IGraphBuilder::AddFilter

// The graph, its branches, its video window and its running.
inline constexpr int graphCreate = 562;          // CoCreateInstance:CLSID_FilterGraph
inline constexpr int builderCreate = 584;        // CoCreateInstance:CLSID_CaptureGraphBuilder2
inline constexpr int builderSetGraph = 586;      // ICaptureGraphBuilder2::SetFiltergraph
inline constexpr int captureBranch = 623;        // ICaptureGraphBuilder2::RenderStream
inline constexpr int previewBranch = 630;        // ICaptureGraphBuilder2::RenderStream
inline constexpr int videoWindowQuery = 646;     // QueryInterface:IID_IVideoWindow
inline constexpr int videoWindowOwner = 648;     // IVideoWindow::put_Owner
inline constexpr int videoWindowStyle = 650;     // IVideoWindow::put_WindowStyle
inline constexpr int videoWindowPosition = 653;  // IVideoWindow::SetWindowPosition
inline constexpr int mediaControlQuery = 659;    // QueryInterface:IID_IMediaControl
inline constexpr int mediaControlRun = 661;      // IMediaControl::Run

// Fit View, and the teardown.
inline constexpr int fitViewPosition = 671;  // IVideoWindow::SetWindowPosition
inline constexpr int fitViewNotify = 676;    // IVideoWindow::NotifyOwnerMessage
inline constexpr int filtersEnum = 734;      // IGraphBuilder::EnumFilters

// The software colour key (display/soft_key.h): Windows calls, whose box shows the
// call's last error as an HRESULT, and one COM call. 801 to 817 come from the build,
// 821 and 823 from a composition.
inline constexpr int layeredStyle = 801;   // SetWindowLongPtrA
inline constexpr int screenDc = 803;       // GetDC
inline constexpr int underDc = 805;        // CreateCompatibleDC
inline constexpr int underBitmap = 807;    // CreateDIBSection
inline constexpr int outputDc = 809;       // CreateCompatibleDC
inline constexpr int outputBitmap = 811;   // CreateDIBSection
inline constexpr int documentDc = 813;     // GetDC
inline constexpr int composeTimer = 815;   // SetTimer
inline constexpr int frameInterval = 817;  // ISampleGrabber::GetConnectedMediaType
inline constexpr int underCopy = 821;      // BitBlt
inline constexpr int popupUpdate = 823;    // UpdateLayeredWindow

}  // namespace site
