// The scenario's `cameras` key: what a camera is when the key says little, what is
// refused and how, and that the program itself hands the key to the cameras.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cameras_fixture.h"

namespace {

using namespace camtest;

// Checks how a scenario's camera list becomes the cameras a program sees. The first test loads
// lists and reads the result back through cameraInfo, including the states with no camera at all.
// The second keeps one good camera loaded while a table of bad lists is refused, so it proves both
// the message and that the loaded camera survives. The last runs the built program as a child
// process, since only that shows the environment variable, the exit code and the base folder for
// relative paths.
TEST_F(CamerasTest, DefaultsAndWhatEachKeyChanges) {
  // The second camera sets values that differ from the defaults, so a key that was ignored would
  // show. It also mixes null with an empty list, which must stay distinct. Its width of 161 is
  // odd, which RGB24 allows. The third uses the largest height, 8192, and an even width because of
  // YUY2.
  load(R"([{}, {"name": null, "width": 161, "height": 1, "fps": 7.5, "format": "RGB24", "preview_pin": false,
             "top_down": true, "first_frame_ms": 1500, "filter_pages": null, "pin_pages": [],
             "scene": {"motion": "none"}},
            {"name": "Desk", "width": 642, "height": 8192, "format": "YUY2", "filter_pages": ["Only"],
             "scene": {"motion": "noise"}}])");
  ASSERT_EQ(cams::cameraCount(), 3u);

  // An empty object gives a complete camera: these are the values for absent keys, not for keys
  // set to null.
  const cams::CameraInfo plain = cams::cameraInfo(0);
  EXPECT_EQ(plain.name, "Virtual Camera");
  EXPECT_EQ(plain.width, 640);
  EXPECT_EQ(plain.height, 480);
  EXPECT_EQ(plain.fps, 30);
  EXPECT_EQ(plain.format, cams::PixelFormat::rgb24);
  EXPECT_TRUE(plain.previewPin);
  EXPECT_FALSE(plain.topDown);
  EXPECT_EQ(plain.firstFrameMs, 0);
  EXPECT_EQ(plain.filterPages, (std::vector<std::string>{"Video Proc Amp", "Camera Control"}));
  EXPECT_EQ(plain.pinPages, (std::vector<std::string>{"Stream Format"}));

  // A null name or page list means no value, whereas an empty list is a value with nothing in it.
  // So filter_pages null fails has_value, while pin_pages [] passes it and is then empty. The
  // ASSERT comes first because the next check dereferences the optional.
  const cams::CameraInfo odd = cams::cameraInfo(1);
  EXPECT_FALSE(odd.name.has_value());
  EXPECT_EQ(odd.width, 161);
  EXPECT_EQ(odd.height, 1);
  EXPECT_EQ(odd.fps, 7.5);
  EXPECT_FALSE(odd.previewPin);
  EXPECT_TRUE(odd.topDown);
  EXPECT_EQ(odd.firstFrameMs, 1500);
  EXPECT_FALSE(odd.filterPages.has_value());
  ASSERT_TRUE(odd.pinPages.has_value());
  EXPECT_TRUE(odd.pinPages->empty());

  // Giving filter_pages replaces the two default pages and does not add to them.
  const cams::CameraInfo wide = cams::cameraInfo(2);
  EXPECT_EQ(wide.name, "Desk");
  EXPECT_EQ(wide.format, cams::PixelFormat::yuy2);
  EXPECT_EQ(wide.height, 8192);
  EXPECT_EQ(wide.filterPages, (std::vector<std::string>{"Only"}));

  // With three cameras the valid indexes are 0 to 2, so 3 is the first one past the end and opens
  // nothing.
  EXPECT_EQ(cams::openCamera(3), nullptr);
  // An empty list, a scenario without the key, or none at all, leaves no camera.
  load("[]");
  EXPECT_EQ(cams::cameraCount(), 0u);
  // One camera is loaded first, so that the count of zero afterwards can only come from the reset.
  load("[{}]");
  quorvel::sim::resetScenario();
  EXPECT_EQ(cams::cameraCount(), 0u);
  std::string error;
  // This goes straight to the scenario loader, because the text is a whole scenario with no
  // cameras key.
  ASSERT_TRUE(quorvel::sim::loadScenarioText(R"({"desktop": []})", &error)) << error;
  EXPECT_EQ(cams::cameraCount(), 0u);
}

TEST_F(CamerasTest, BadCamerasAreRefusedByIndexAndKeyAndChangeNothing) {
  // This camera is loaded once, outside the loop, so it has to survive the whole run of refused
  // lists, not just one.
  load(R"([{"name": "Kept", "scene": {"motion": "none"}}])");
  // Each row pairs a list with the part of the message that names the place: the camera's index,
  // then the key, then the position inside a list or nested object. Rows such as [{}, {"width":
  // 8193}] put good cameras first, so the index 1 proves that the position is really counted. Some
  // rows break a rule between two keys: a width of 161 passes the range but not YUY2.
  struct Case {
    std::string cameras;
    std::string error;  // a part of the message
  } cases[] = {
      {R"({})", "cameras: expected a list of cameras"},
      {R"([5])", "cameras: [0]: expected a camera object"},
      {R"([{"widht": 640}])", "[0]: unknown key \"widht\""},
      {R"([{"width": 0}])", "[0].width: must be from 1 to 8192"},
      {R"([{}, {"width": 8193}])", "[1].width: must be from 1 to 8192"},
      {R"([{"height": 2.5}])", "[0].height: expected a whole number"},
      {R"([{"height": "480"}])", "[0].height: expected a whole number"},
      {R"([{"fps": 0}])", "[0].fps: must be from"},
      {R"([{"name": 5}])", "[0].name: expected a string"},
      {R"([{}, {}, {"format": "MJPG"}])", "[2].format: unknown format \"MJPG\""},
      {R"([{"format": "YUY2", "width": 161}])", "[0].width: YUY2 needs an even width"},
      {R"([{"format": "YUY2", "top_down": true}])", "[0].top_down: YUY2 rows always run from the top"},
      {R"([{"preview_pin": 1}])", "[0].preview_pin: expected true or false"},
      {R"([{"first_frame_ms": -1}])", "[0].first_frame_ms: must be from 0"},
      {R"([{"filter_pages": "Video Proc Amp"}])", "[0].filter_pages: expected a list of page names or null"},
      {R"([{"pin_pages": ["a", 1]}])", "[0].pin_pages[1]: expected a string"},
      {R"([{"scene": {}, "images": "/tmp"}])", "[0]: has both \"scene\" and \"images\""},
      {R"([{"images": "/tmp", "truth_log": "/tmp/t.log"}])", "[0].truth_log: an image folder has no known pose"},
      {R"([{"truth_log": "/nonexistent/truth.log"}])",
       "[0].truth_log: /nonexistent/truth.log: cannot be opened for appending"},
      {R"([{"width": 1e300}])", "[0].width: must be from 1 to 8192"},
      {R"([{"images": "/nonexistent/frames"}])", "[0].images: /nonexistent/frames: not a folder"},
      {R"([{"scene": []}])", "[0].scene: expected a scene object"},
      {R"([{"scene": {"motoin": "still"}}])", "[0].scene: unknown key \"motoin\""},
      {R"([{"scene": {"motion": "spin"}}])", "[0].scene.motion: unknown motion \"spin\""},
      {R"([{"scene": {"marker": "/nonexistent/m.png"}}])", "[0].scene.marker: /nonexistent/m.png: cannot be read"},
      {R"([{"scene": {"marker": ""}}])", "[0].scene.marker: expected a path"},
      {R"([{"scene": {"marker": ")" + dataFile("Quorvel.ini") + R"("}}])",
       "neither a PNG, PGM or PPM image nor a pattern file"},
      {R"([{"scene": {"calibration": "/nonexistent/c.dat"}}])",
       "[0].scene.calibration: /nonexistent/c.dat: not a readable camera parameter file"},
      {R"([{"scene": {"supersampling": 0}}])", "[0].scene.supersampling: must be from 1 to 16"},
      {R"([{"scene": {"background": [1, 2]}}])", "[0].scene.background: expected one level or [R, G, B]"},
      {R"([{"scene": {"ink": 256}}])", "[0].scene.ink: must be from 0 to 255"},
      {R"([{"scene": {"light_gradient": 0.5}}])", "[0].scene.light_gradient: expected [across, down]"},
      {R"([{"scene": {"distortion": "off"}}])", "[0].scene.distortion: expected true or false"},
      {R"([{"scene": {"tilt_deg": 90}}])", "[0].scene.tilt_deg: must be from -89 to 89"},
      {R"([{"scene": {"distance_min": 700, "distance_max": 600}}])",
       "[0].scene.distance_min: is greater than distance_max"},
      {R"([{"scene": {"period_s": 0}}])", "[0].scene.period_s: must be from"},
      {R"([{"scene": {"light": 0.5}}])", "[0].scene.light: expected a light object"},
      {R"([{"scene": {"light": {"gian": 0.5}}}])", "[0].scene.light: unknown key \"gian\""},
      {R"([{"scene": {"light": {"falloff": 1.5}}}])", "[0].scene.light.falloff: must be from 0 to 1"},
      {R"([{"scene": {"light": {"at_s": 1}}}])", "[0].scene.light: unknown key \"at_s\""},
      {R"([{"scene": {"light_steps": [{"gain": 0.3}]}}])", "[0].scene.light_steps[0]: needs \"at_s\""},
      {R"([{"scene": {"light_steps": [{"at_s": 5}, {"at_s": 2}]}}])",
       "[0].scene.light_steps[1].at_s: is earlier than the change before it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cameras);
    // The find below looks for a substring, so text before or after the expected part does not
    // matter.
    const std::string error = refusal(c.cameras);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // The count must hold before camera 0 is read, hence ASSERT here and EXPECT for the name.
    ASSERT_EQ(cams::cameraCount(), 1u);
    EXPECT_EQ(cams::cameraInfo(0).name, "Kept");
  }
}

// The program reads QUORVEL_SIM before WinMain: a bad camera must stop it there with
// code 2, and the scenario's relative paths are taken from the scenario's folder.
TEST_F(CamerasTest, TheProgramHandsTheKeyToTheCameras) {
  const std::string scenario = path("run.json");
  // The first camera is good, so the message must say [1]. The marker is a bare file name that
  // does not exist, which makes the message reveal the folder it was looked up in.
  std::ofstream(scenario) << R"({"cameras": [{"scene": {"motion": "none"}}, {"scene": {"marker": "missing.png"}}]})";
  const std::string output = path("out.txt");
  // The shell moves to / first, so a path taken from the working directory would not give the
  // scenario's folder. Both output streams go to one file, so the message is found whichever
  // stream it was written to.
  const std::string command =
      "cd / && QUORVEL_SIM='" + scenario + "' '" QUORVEL_PROGRAM "' 5000 ff00ff >'" + output + "' 2>&1";
  // std::system returns a wait status, not the exit code. WIFEXITED must hold before WEXITSTATUS
  // means anything; a program killed by a signal could otherwise be misread.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::stringstream said;
  said << std::ifstream(output).rdbuf();
  // The full path in the message is the scenario's folder joined with the relative name, which is
  // the proof of where relative paths start.
  EXPECT_NE(said.str().find("cameras: [1].scene.marker: " + path("missing.png") + ": cannot be read"),
            std::string::npos)
      << said.str();
}

}  // namespace
