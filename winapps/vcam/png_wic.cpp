// PNG for the Windows build of the cameras, through the Windows Imaging Component
// that every Windows has, in place of libpng. Only reading is needed: a camera never
// writes an image.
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

std::wstring wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

// COM for this thread while the image is read, unless the thread has it already.
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

}  // namespace

Image readPng(const std::string& path) {
  ComScope com;
  Held<IWICImagingFactory> factory;
  Held<IWICBitmapDecoder> decoder;
  Held<IWICBitmapFrameDecode> frame;
  Held<IWICBitmapSource> converted;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory.p))))
    throw ImageError(path + ": PNG images cannot be read here (no Windows Imaging Component)");
  if (FAILED(factory.p->CreateDecoderFromFilename(wide(path).c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, &decoder.p)) ||
      FAILED(decoder.p->GetFrame(0, &frame.p)) ||
      FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, &converted.p)))
    throw ImageError(path + ": not a readable PNG image");
  UINT width = 0, height = 0;
  converted.p->GetSize(&width, &height);
  if (width == 0 || height == 0 || static_cast<long long>(width) * height > maxImagePixels)
    throw ImageError(path + ": image size out of range");
  std::vector<BYTE> bgra(static_cast<std::size_t>(width) * height * 4);
  if (FAILED(converted.p->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()), bgra.data())))
    throw ImageError(path + ": not a readable PNG image");
  Image image(static_cast<int>(width), static_cast<int>(height), 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    // Laid over white paper, as the POSIX reader does.
    const int a = bgra[4 * i + 3];
    for (int c = 0; c < 3; ++c) {
      const int v = bgra[4 * i + 2 - c];
      image.pixels[3 * i + c] = static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
    }
  }
  return image;
}

void writePng(const std::string& path, const Image&) {
  throw ImageError(path + ": this build reads PNG images but does not write them");
}

}  // namespace quorvel::tools
