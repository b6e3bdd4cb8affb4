// IAMStreamConfig on a camera's capture pin, found as a caller finds it (the capture
// graph builder's FindInterface): the one format each camera has, its capability
// record, and SetFormat refusing every other. Each type handed out is freed as
// DeleteMediaType frees it, so the leak check sees any block left over.
#include <cstring>

#include "dshow_fixture.h"

namespace {

// The format block is freed first, because its pointer sits in the structure that goes next. A
// null type is ignored, and a zero cbFormat means there is no block to free.
void deleteType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  if (type->cbFormat) CoTaskMemFree(type->pbFormat);
  CoTaskMemFree(type);
}

// Copies the header out, so the result outlives the type it came from. A block too short to hold
// one is not read: the failure is recorded and a zeroed header comes back.
VIDEOINFOHEADER videoInfo(const AM_MEDIA_TYPE& type) {
  VIDEOINFOHEADER info{};
  EXPECT_EQ(type.formattype, FORMAT_VideoInfo);
  EXPECT_GE(type.cbFormat, sizeof info);
  if (type.pbFormat && type.cbFormat >= sizeof info) std::memcpy(&info, type.pbFormat, sizeof info);
  return info;
}

// `findConfig` fills `builder` and `config`, which own one reference each until TearDown. A test
// that calls it more than once must release them and close `tool` in between.
class StreamConfigTest : public DshowTest {
 protected:
  // The pointers are null when a test ended before `findConfig` got that far. The interfaces go
  // before the graph is closed, and the base fixture last.
  void TearDown() override {
    if (config) config->Release();
    if (builder) builder->Release();
    tool.close();
    DshowTest::TearDown();
  }

  // The first camera's capture pin's IAMStreamConfig, into `config`.
  void findConfig(const GUID& category = PIN_CATEGORY_CAPTURE) {
    // The ASSERT macros need a function returning void, so the interface is handed back through
    // the member.
    ASSERT_EQ(tool.open(), S_OK);
    ASSERT_EQ(tool.bindNextCamera(&tool.captureFilter), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, ToolGraph::context, IID_ICaptureGraphBuilder2,
                               reinterpret_cast<void**>(&builder)),
              S_OK);
    // The category picks which of the filter's pins answers. The filter is only bound here, not
    // connected to anything.
    ASSERT_EQ(builder->FindInterface(&category, &MEDIATYPE_Video, tool.captureFilter, IID_IAMStreamConfig,
                                     reinterpret_cast<void**>(&config)),
              S_OK);
    ASSERT_NE(config, nullptr);
  }

  ToolGraph tool;
  ICaptureGraphBuilder2* builder = nullptr;
  IAMStreamConfig* config = nullptr;
};

TEST_F(StreamConfigTest, EachCameraOffersItsOneFormatWithAMatchingCapabilityRecord) {
  // Frame times are in units of 100 ns, rounded to the nearest: 10,000,000 / 15 gives 666667, and
  // 10,000,000 / 7.5 gives 1333333.
  struct Case {
    std::string camera;
    GUID subtype;
    LONG width, height;  // the height as stored: negative for a top-down frame
    WORD bits;
    REFERENCE_TIME frameTime;
  } cases[] = {
      {camera(640, 480), MEDIASUBTYPE_RGB24, 640, 480, 24, 333333},
      {camera(320, 240, R"("format": "YUY2", "fps": 15)"), MEDIASUBTYPE_YUY2, 320, 240, 16, 666667},
      {camera(161, 121, R"("top_down": true, "fps": 7.5)"), MEDIASUBTYPE_RGB24, 161, -121, 24, 1333333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera);
    useCameras("[" + c.camera + "]");
    findConfig();
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 1);
    // Checked with ASSERT because `GetStreamCaps` below writes a record of this size into `caps`.
    ASSERT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));

    VIDEO_STREAM_CONFIG_CAPS caps;
    // Filled with a pattern so that a field the call leaves unwritten does not pass for a real
    // figure.
    std::memset(&caps, 0xCD, sizeof caps);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->majortype, MEDIATYPE_Video);
    EXPECT_EQ(type->subtype, c.subtype);
    const VIDEOINFOHEADER info = videoInfo(*type);
    EXPECT_EQ(info.bmiHeader.biWidth, c.width);
    EXPECT_EQ(info.bmiHeader.biHeight, c.height);
    EXPECT_EQ(info.bmiHeader.biBitCount, c.bits);
    EXPECT_EQ(info.AvgTimePerFrame, c.frameTime);

    // The capability record holds plain row counts, so the stored height of -121 is compared as
    // 121.
    const LONG rows = c.height < 0 ? -c.height : c.height;
    EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
    // With a single format there is no range: the smallest, largest and input sizes coincide, as
    // do the two frame intervals below.
    for (const SIZE& s : {caps.InputSize, caps.MinOutputSize, caps.MaxOutputSize, caps.MinCroppingSize}) {
      EXPECT_EQ(s.cx, c.width);
      EXPECT_EQ(s.cy, rows);
    }
    EXPECT_EQ(caps.MinFrameInterval, c.frameTime);
    EXPECT_EQ(caps.MaxFrameInterval, c.frameTime);
    // The record's field is signed and the header's is not, hence the cast.
    EXPECT_EQ(static_cast<DWORD>(caps.MaxBitsPerSecond), info.dwBitRate);

    // GetFormat, unconnected, is the format the pin would use: the same one.
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config->GetFormat(&current), S_OK);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->subtype, c.subtype);
    // The lengths must agree before memcmp reads that many bytes from both blocks.
    ASSERT_EQ(current->cbFormat, type->cbFormat);
    EXPECT_EQ(std::memcmp(current->pbFormat, type->pbFormat, type->cbFormat), 0);
    EXPECT_NE(current->pbFormat, type->pbFormat) << "each caller owns its own block";
    deleteType(current);
    deleteType(type);

    // Cleared as well as released: the next `findConfig` fills them again, and TearDown would
    // otherwise release them a second time.
    config->Release();
    config = nullptr;
    builder->Release();
    builder = nullptr;
    tool.close();
  }
}

TEST_F(StreamConfigTest, IndexesPastTheOneFormatAndMissingPointersAreRefused) {
  useCameras("[" + camera(64, 48) + "]");
  findConfig();
  VIDEO_STREAM_CONFIG_CAPS caps;
  AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(&caps);  // must come back emptied
  // Index 1 is one past the only format and gives S_FALSE, which SUCCEEDED accepts, so a caller
  // has to compare with S_OK. A negative index is an error.
  EXPECT_EQ(config->GetStreamCaps(1, &type, reinterpret_cast<BYTE*>(&caps)), S_FALSE);
  EXPECT_EQ(type, nullptr);
  EXPECT_EQ(config->GetStreamCaps(-1, &type, reinterpret_cast<BYTE*>(&caps)), E_INVALIDARG);
  EXPECT_EQ(type, nullptr);
  EXPECT_EQ(config->GetStreamCaps(0, nullptr, reinterpret_cast<BYTE*>(&caps)), E_POINTER);
  EXPECT_EQ(config->GetStreamCaps(0, &type, nullptr), E_POINTER);
  int count = 0;
  EXPECT_EQ(config->GetNumberOfCapabilities(&count, nullptr), E_POINTER);
  EXPECT_EQ(config->GetFormat(nullptr), E_POINTER);
}

TEST_F(StreamConfigTest, SetFormatTakesTheFormatItHasAndRefusesAnyOther) {
  useCameras("[" + camera(64, 48, R"("format": "YUY2", "preview_pin": true)") + "]");
  findConfig(PIN_CATEGORY_PREVIEW);  // the preview pin offers the same
  VIDEO_STREAM_CONFIG_CAPS caps;
  AM_MEDIA_TYPE* own = nullptr;
  // `own` is the template for the cases below and the reference for the final comparison, so it is
  // freed only at the end.
  ASSERT_EQ(config->GetStreamCaps(0, &own, reinterpret_cast<BYTE*>(&caps)), S_OK);
  EXPECT_EQ(config->SetFormat(own), S_OK);
  EXPECT_EQ(config->SetFormat(nullptr), S_OK) << "back to the default, which it is";

  struct Case {
    const char* what;
    // Receives the copied type and the copied header, so a case can alter either one.
    void (*change)(AM_MEDIA_TYPE&, VIDEOINFOHEADER&);
    HRESULT result;
  } cases[] = {
      {"its own rate named as 0, the pin's own", [](AM_MEDIA_TYPE&, VIDEOINFOHEADER& v) { v.AvgTimePerFrame = 0; },
       S_OK},
      {"another size", [](AM_MEDIA_TYPE&, VIDEOINFOHEADER& v) { v.bmiHeader.biWidth = 32; }, VFW_E_INVALIDMEDIATYPE},
      {"flipped rows", [](AM_MEDIA_TYPE&, VIDEOINFOHEADER& v) { v.bmiHeader.biHeight = -48; }, VFW_E_INVALIDMEDIATYPE},
      {"another rate", [](AM_MEDIA_TYPE&, VIDEOINFOHEADER& v) { v.AvgTimePerFrame = 666666; }, VFW_E_INVALIDMEDIATYPE},
      {"another subtype", [](AM_MEDIA_TYPE& t, VIDEOINFOHEADER&) { t.subtype = MEDIASUBTYPE_RGB24; },
       VFW_E_INVALIDMEDIATYPE},
      {"a format block too short", [](AM_MEDIA_TYPE& t, VIDEOINFOHEADER&) { t.cbFormat = 8; }, VFW_E_INVALIDMEDIATYPE},
      {"no format block", [](AM_MEDIA_TYPE& t, VIDEOINFOHEADER&) { t.pbFormat = nullptr, t.cbFormat = 0; },
       VFW_E_INVALIDMEDIATYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The structure copy still points at `own`'s block, so pbFormat is redirected to a local
    // header before anything is edited. The change runs after that, which lets the last case set
    // the pointer to null. Each case starts afresh from `own`, and nothing here needs freeing.
    AM_MEDIA_TYPE type = *own;
    VIDEOINFOHEADER info = videoInfo(*own);
    type.pbFormat = reinterpret_cast<BYTE*>(&info);
    c.change(type, info);
    EXPECT_EQ(config->SetFormat(&type), c.result);
  }
  // Refusals changed nothing: the format is still the one it had.
  AM_MEDIA_TYPE* current = nullptr;
  // The first case was accepted with a frame time of 0, so matching bytes also show that the pin
  // still reports its own rate rather than that 0.
  ASSERT_EQ(config->GetFormat(&current), S_OK);
  ASSERT_EQ(current->cbFormat, own->cbFormat);
  EXPECT_EQ(std::memcmp(current->pbFormat, own->pbFormat, own->cbFormat), 0);
  deleteType(current);
  deleteType(own);
}

}  // namespace
