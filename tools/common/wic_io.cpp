// PNG and JPEG for the Windows builds, through the Windows Imaging Component that
// every Windows has, in place of libpng and libjpeg: the virtual camera reads its
// marker and the calibration tool its photos with it. Only reading is needed.
#include <wincodec.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/image.h"

namespace quorvel::tools {
namespace {

template <typename T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

// COM for this thread while the image is read, unless the thread has it already.
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

bool isGrey(const WICPixelFormatGUID& format) {
  return IsEqualGUID(format, GUID_WICPixelFormatBlackWhite) || IsEqualGUID(format, GUID_WICPixelFormat2bppGray) ||
         IsEqualGUID(format, GUID_WICPixelFormat4bppGray) || IsEqualGUID(format, GUID_WICPixelFormat8bppGray) ||
         IsEqualGUID(format, GUID_WICPixelFormat16bppGray);
}

Image decodeWithWic(const std::string& name, const std::uint8_t* data, std::size_t size, const char* kind) {
  const std::string unreadable = name + ": not a readable " + kind + " image";
  if (size > maxImageFileBytes) throw ImageError(name + ": file too large");
  ComScope com;
  Held<IWICImagingFactory> factory;
  Held<IWICStream> stream;
  Held<IWICBitmapDecoder> decoder;
  Held<IWICBitmapFrameDecode> frame;
  Held<IWICBitmapSource> converted;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory.p))))
    throw ImageError(name + ": " + kind + " images cannot be read here (no Windows Imaging Component)");
  if (FAILED(factory.p->CreateStream(&stream.p)) ||
      FAILED(stream.p->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))) ||
      FAILED(factory.p->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder.p)) ||
      FAILED(decoder.p->GetFrame(0, &frame.p)))
    throw ImageError(unreadable);
  // The size is checked on the frame itself, before anything is converted.
  UINT width = 0, height = 0;
  WICPixelFormatGUID format{};
  if (FAILED(frame.p->GetSize(&width, &height)) || FAILED(frame.p->GetPixelFormat(&format)))
    throw ImageError(unreadable);
  if (width == 0 || height == 0 || static_cast<long long>(width) * height > maxImagePixels)
    throw ImageError(name + ": image size out of range");
  if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, &converted.p))) throw ImageError(unreadable);
  std::vector<BYTE> bgra(static_cast<std::size_t>(width) * height * 4);
  if (FAILED(converted.p->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()), bgra.data())))
    throw ImageError(unreadable);
  // Grey stays one channel, as libpng and libjpeg give it elsewhere.
  const int channels = isGrey(format) ? 1 : 3;
  Image image(static_cast<int>(width), static_cast<int>(height), channels);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    // Laid over white paper, as the POSIX reader does.
    const int a = bgra[4 * i + 3];
    for (int c = 0; c < channels; ++c) {
      const int v = bgra[4 * i + 2 - c];
      image.pixels[channels * i + c] = static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
    }
  }
  return image;
}

}  // namespace

Image decodePng(const std::string& name, const std::uint8_t* data, std::size_t size) {
  return decodeWithWic(name, data, size, "PNG");
}

Image decodeJpeg(const std::string& name, const std::uint8_t* data, std::size_t size) {
  return decodeWithWic(name, data, size, "JPEG");
}

void writePng(const std::string& path, const Image&) {
  throw ImageError(path + ": this build reads PNG images but does not write them");
}

}  // namespace quorvel::tools
