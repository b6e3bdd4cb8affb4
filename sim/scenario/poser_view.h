// Poser's 3D view on the simulated desktop: a small scene standing on the marker,
// drawn from the camera that the Poser side last drew with. That side (the stand-in
// `poser` module under Quorvel.py, or the demo's stand-in peer) writes its camera to a
// view file at every redraw; the document window draws from the newest one each time
// the screen is composed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::sim {

// The scene, in the marker's millimetres: the marker lies at Poser's origin on the
// floor, its x along Poser's X, its normal along Y (up) and its y along -Z.
struct PoserScene {
  std::string cameraFile;      // the view file
  double markerWidth = 80.0;   // the marker's side
  double mmPerUnit = 2621.28;  // Poser's native unit
  bool figure = true;          // false: the floor and the outline alone, nothing hiding the marker
};

// One redraw's camera, as the view file holds it.
struct PoserCamera {
  std::array<double, 16> world{};  // WorldMatrix(): four rows, the translation in the fourth
  double focal = 35.0;             // mm
  double frameWidth = 36.0;        // mm that the focal length refers to, across the view's width
  std::uint32_t background = 0;    // 0xRRGGBB
};

// The view file's text; nullopt when it is not one (a torn or foreign file).
std::optional<PoserCamera> parsePoserCamera(const std::string& text);

// Where a point of Poser's world lands in a view of that width and height, in pixels
// from the view's top-left corner (a pixel's centre at +0.5); nullopt behind the camera.
std::optional<std::array<double, 2>> projectPoint(const PoserCamera& camera, int width, int height,
                                                  const std::array<double, 3>& world);

// Draws the scene from `camera` over the pixels (0x00RRGGBB, rows top down), which are
// first filled with Poser's background.
void drawPoserScene(const PoserScene& scene, const PoserCamera& camera, std::uint32_t* pixels, int width, int height);

// The document window's painter: the scene from the newest camera in the view file;
// while there is none, the window keeps its fill.
std::function<void(std::uint32_t*, int, int)> poserViewPainter(const PoserScene& scene);

}  // namespace quorvel::sim
