// One marker detector in the comparison. The runner times convert, detect and
// pose separately; forget is untimed and drops whatever state links frames.
#pragma once

#include "types.h"

#include <AR/param.h>

#include <memory>
#include <string>

namespace bench {

enum class MarkerKind { ours, aruco, apriltag };

class Detector {
 public:
  virtual ~Detector() = default;
  virtual std::string name() const = 0;
  virtual MarkerKind marker() const = 0;
  virtual void setCamera(const ARParam& param) = 0;
  virtual void forget() {}
  // The grabbed frame into whatever the detector reads.
  virtual void convert(const GrabbedFrame& frame) = 0;
  // Finds the benchmark marker in the converted frame; true when found.
  virtual bool detect(Result& result) = 0;
  // The pose of the marker detect found; continued: the detector may build on
  // the previous frame's pose.
  virtual bool pose(Result& result, bool continued) = 0;
  // Untimed, after pose: a detector with a second fitting mode adds its pose.
  virtual void extraPose(Result&) {}
  // Called once after a detect on a face-on, upright frame with the true
  // corners: a peer learns which of its corners is the marker's top-left.
  // Ours has nothing to learn; its order is the library's documented one.
  virtual void learnCornerOrder(const Vec2[4]) {}
};

constexpr double markerWidthMm = 80.0;
constexpr int benchMarkerId = 7;  // the ArUco and AprilTag id rendered

// How ours picks its threshold: 100 as the tool always did, arDetectMarkerAuto as
// threshold=auto does, the frame's histogram level alone on every frame, or a local
// adaptive mean over a window (through an integral image).
enum class OursThreshold { fixed100, automatic, histogram, adaptive };
std::unique_ptr<Detector> makeOurs(const std::string& patternPath, OursThreshold mode = OursThreshold::fixed100,
                                   const std::string& name = "ours");
// refine: a cv::aruco::CornerRefineMethod.
std::unique_ptr<Detector> makeAruco(int refine, const std::string& name);
// decimate: AprilTag's quad_decimate (the main comparison uses 2).
std::unique_ptr<Detector> makeAprilTag(double quadSigma, const std::string& name, double decimate = 2.0);

}  // namespace bench
