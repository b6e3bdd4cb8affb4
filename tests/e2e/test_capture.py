"""The capture graph from outside: every tested COM call made to fail at start-up and
in a camera switch, the camera list, the property pages and Fit View's video.

Each run must end with the boxes the user would see, the exit code the failure
calls for, exactly one quit line to the script, and no COM object left alive."""

import unittest

from e2e_support import (DOCUMENT, QUIT, ZERO_ANIM, ToolTestCase, camera, quit_at,
                         scenario)

E_FAIL = "0x80004005"
S_FALSE = "0x00000001"
NOT_FOUND = "[Quorvel] PC camera not found"
NONE_AVAILABLE = "[Quorvel] available PC camera not found"
NOT_AVAILABLE = "[Quorvel] PC camera not available"


def ng(site, hr="80004005"):
    return f"[NG] {hr} @ {site}"


def fault(call, nth=1, hr=E_FAIL):
    return {"call": call, "nth": nth, "hr": hr}


def idle(name="Virtual Camera", **fields):
    """A camera whose frames never come within a test: the cam lines stay out of the
    way of what these tests look at."""
    fields.setdefault("first_frame_ms", 3_600_000)
    fields.setdefault("scene", {"motion": "none"})
    return camera(name, **fields)


TWO_CAMERAS = [idle("Front Camera"), idle("Side Camera", width=320, height=240)]

# (site, the call that fails, its nth call in the run up to the failure)
START_UP_SITES = [
    (562, "CoCreateInstance:CLSID_FilterGraph", 1),
    (329, "CoCreateInstance:CLSID_SystemDeviceEnum", 1),
    (339, "ICreateDevEnum::CreateClassEnumerator", 1),
    (584, "CoCreateInstance:CLSID_CaptureGraphBuilder2", 1),
    (586, "ICaptureGraphBuilder2::SetFiltergraph", 1),
    (439, "IMoniker::BindToObject", 1),
    (443, "IGraphBuilder::AddFilter", 1),
    (463, "CoCreateInstance:CLSID_SampleGrabber", 1),
    (467, "IGraphBuilder::AddFilter", 2),
    (472, "QueryInterface:IID_ISampleGrabber", 1),
    (478, "ISampleGrabber::SetMediaType", 1),
    (482, "ISampleGrabber::SetOneShot", 1),
    (486, "ISampleGrabber::SetBufferSamples", 1),
    (498, "CoCreateInstance:CLSID_NullRenderer", 1),
    (502, "IGraphBuilder::AddFilter", 3),
    (515, "CoCreateInstance:CLSID_DVVideoEnc", 1),
    (519, "IGraphBuilder::AddFilter", 4),
    (526, "CoCreateInstance:CLSID_DVVideoCodec", 1),
    (530, "IGraphBuilder::AddFilter", 5),
    (542, "CoCreateInstance:CLSID_OverlayMixer", 1),
    (546, "IGraphBuilder::AddFilter", 6),
    (623, "ICaptureGraphBuilder2::RenderStream", 1),
    (630, "ICaptureGraphBuilder2::RenderStream", 2),
    (170, "IPin::ConnectionMediaType", 1),
    (646, "QueryInterface:IID_IVideoWindow", 1),
    (648, "IVideoWindow::put_Owner", 1),
    (650, "IVideoWindow::put_WindowStyle", 1),
    (653, "IVideoWindow::SetWindowPosition", 1),
    (659, "QueryInterface:IID_IMediaControl", 1),
    (661, "IMediaControl::Run", 1),
]

# A successful start-up build makes every call of its table as often as the table
# counts it; the same call in the switch's build comes after those, and after the
# teardown's own calls (it hands the video window back with put_Owner).
CALLS_BEFORE_SWITCH = {"IVideoWindow::put_Owner": 1}
for _site, _call, _ in START_UP_SITES:
    CALLS_BEFORE_SWITCH[_call] = CALLS_BEFORE_SWITCH.get(_call, 0) + 1
SWITCH_SITES = [(site, call, nth + CALLS_BEFORE_SWITCH[call])
                for site, call, nth in START_UP_SITES if site not in (562, 329, 339)]


class CaptureTestCase(ToolTestCase):
    def assertEnded(self, result, boxes, exit_code, received=ZERO_ANIM + QUIT):
        self.assertRun(result, boxes, received, exit_code)
        self.assertEqual(result.received.count(QUIT), 1, "not exactly one quit line")
        self.assertIn("com live 0", result.trace, "COM objects outlived the program")


class StartUpFailureTest(CaptureTestCase):
    def test_each_failing_call_shows_its_site_and_start_up_ends_with_0(self):
        def run(case):
            _, call, nth = case
            return self.run_tool(scenario_=scenario(cameras=TWO_CAMERAS, faults=[fault(call, nth)],
                                                    actions=[quit_at(3000)]))
        for (site, call, nth), result in self.run_cases(START_UP_SITES, run):
            with self.subTest(site=site, call=call):
                self.assertEnded(result, [ng(site)], 0)
                self.assertLess(result.exited_at, 2.5, "start-up went on after the failure")

    def test_camera_list_failures(self):
        cases = [
            ("no camera at all", [], [], [NOT_FOUND]),
            ("the device enumerator answers S_FALSE", TWO_CAMERAS,
             [fault("CoCreateInstance:CLSID_SystemDeviceEnum", hr=S_FALSE)], [NOT_FOUND]),
            ("only unnamed cameras", [idle(None), idle(None)], [], [NONE_AVAILABLE]),
            ("no moniker for the first camera", TWO_CAMERAS,
             # listCameras takes both and hears S_FALSE on the third Next
             [fault("IEnumMoniker::Next", 4, S_FALSE)], [NOT_AVAILABLE]),
        ]
        run = lambda c: self.run_tool(scenario_=scenario(  # noqa: E731
            cameras=c[1], faults=c[2], actions=[quit_at(3000)]))
        for (name, _, _, boxes), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertEnded(result, boxes, 0)

    def test_boxes_after_which_the_build_goes_on(self):
        cases = [
            # the mixer's input pin is the first pin search of the build
            (129, fault("IBaseFilter::EnumPins")),
            (213, fault("QueryInterface:IID_IOverlay")),
            (222, fault("IOverlay::SetColorKey")),
        ]
        run = lambda c: self.run_tool(scenario_=scenario(  # noqa: E731
            cameras=TWO_CAMERAS, faults=[c[1]], actions=[quit_at(600)]))
        for (site, _), result in self.run_cases(cases, run):
            with self.subTest(site=site):
                self.assertEnded(result, [ng(site)], 0)
                self.assertTrue(any("run" in line for line in result.trace), result.trace)


class SwitchTest(CaptureTestCase):
    def test_each_failing_call_in_the_switch_ends_with_1(self):
        def run(case):
            _, call, nth = case
            return self.run_tool(scenario_=scenario(
                cameras=TWO_CAMERAS, faults=[fault(call, nth)],
                actions=[{"at_ms": 400, "select": 1}, quit_at(3000)]))
        for (site, call, nth), result in self.run_cases(SWITCH_SITES, run):
            with self.subTest(site=site, call=call, nth=nth):
                self.assertEnded(result, [ng(site)], 1)

    def test_skip_that_falls_short_shows_the_index(self):
        cameras = [idle(f"Camera {i}") for i in range(4)]
        result = self.run_tool(scenario_=scenario(
            cameras=cameras, faults=[fault("IEnumMoniker::Skip", 1, S_FALSE)],
            actions=[{"at_ms": 400, "select": 3}, quit_at(3000)]))
        self.assertEnded(result, [ng(422, "00000003"), NOT_AVAILABLE], 1)
