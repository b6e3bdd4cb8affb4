// What a hardware overlay shows, drawn in software for a machine that has none (Wine
// on a virtual screen): the latest picture, stretched over a rectangle of the
// screen, seen only where the screen shows the colour key. The key's pixels are
// read from the screen whenever the rectangle or the key changes, with the overlay
// hidden for that moment.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::standins {

class ScreenOverlay {
 public:
  ScreenOverlay() = default;
  ~ScreenOverlay();
  ScreenOverlay(const ScreenOverlay&) = delete;
  ScreenOverlay& operator=(const ScreenOverlay&) = delete;

  // One picture (bottom-up or top-down DIB rows as `header` says) for `where`, in
  // screen pixels. `keyed` false shows it over the whole rectangle.
  void show(const BITMAPINFOHEADER& header, const BYTE* pixels, long bytes, const RECT& where, bool keyed,
            COLORREF key);
  void hide();

 private:
  void run();
  void remask();
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  std::mutex lock_;
  std::condition_variable ready_;
  std::thread thread_;
  HWND window_ = nullptr;
  bool started_ = false;
  bool created_ = false;
  bool shown_ = false;
  BITMAPINFOHEADER header_{};
  std::vector<BYTE> pixels_;
  RECT where_{};
  bool keyed_ = false;
  COLORREF key_ = 0;
};

}  // namespace quorvel::standins
