"""The capture graph from outside: every tested COM call made to fail at start-up and
in a camera switch, the camera list, the property pages and Fit View's video.

Each run must end with the boxes the user would see, the exit code the failure
calls for, exactly one quit line to the script, and no COM object left alive."""

import unittest

from e2e_support import (DOCUMENT, QUIT, ZERO_ANIM, ToolTestCase, camera, idle, quit_at,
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


class RunningGraphTest(CaptureTestCase):
    def test_two_cameras_the_first_unnamed(self):
        result = self.run_tool(scenario_=scenario(
            cameras=[idle(None), idle("Side Camera", width=320, height=240)],
            actions=[quit_at(500)]))
        self.assertEnded(result, [], 0)
        # The first entry is selected, nameless or not, and the first build uses it.
        self.assertIn("grabber connected 640x480", result.trace)

    def test_switches_rebuild_on_the_chosen_camera(self):
        cases = [
            ("to a camera with another frame size", 1, ["640x480", "320x240"]),
            ("to the camera in use", 0, ["640x480", "640x480"]),
        ]
        run = lambda c: self.run_tool(scenario_=scenario(  # noqa: E731
            cameras=TWO_CAMERAS, actions=[{"at_ms": 400, "select": c[1]}, quit_at(900)]))
        for (name, _, sizes), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertEnded(result, [], 0)
                connected = [line.split()[-1] for line in result.trace
                             if line.startswith("grabber connected")]
                self.assertEqual(connected, sizes)
                # the first graph was emptied before the second was built
                runs = [i for i, line in enumerate(result.trace) if line == "graph run"]
                removed = [i for i, line in enumerate(result.trace)
                           if line == 'graph remove "Capture Filter"']
                self.assertEqual(len(runs), 2)
                self.assertTrue(runs[0] < removed[0] < runs[1], result.trace)

    def test_frames_of_the_new_size_reach_the_grabber(self):
        cameras = [camera("Front Camera", scene={"motion": "none"}),
                   camera("Side Camera", width=320, height=240, scene={"motion": "none"})]
        result = self.run_tool(scenario_=scenario(
            cameras=cameras, actions=[{"at_ms": 500, "select": 1}, quit_at(1200)]))
        self.assertEnded(result, [], 0, received=result.received)
        samples = [line.split()[-1] for line in result.trace
                   if line.startswith("grabber first-sample")]
        self.assertEqual(samples, [str(640 * 480 * 3), str(320 * 240 * 3)])

    def test_fit_view_moves_the_video_with_the_document_window(self):
        result = self.run_tool(scenario_=scenario(cameras=TWO_CAMERAS, actions=[
            {"at_ms": 300, "move": DOCUMENT, "rect": [100, 120, 900, 720]},
            {"at_ms": 350, "command": 104}, quit_at(600)]))
        self.assertEnded(result, [], 0)
        positions = [line for line in result.trace if line.startswith("video position")]
        self.assertEqual(positions, ["video position 0 0 1200 800", "video position 0 0 800 600"])

    def test_failures_that_leave_the_tool_running(self):
        move_and_fit = [{"at_ms": 300, "move": DOCUMENT, "rect": [100, 120, 900, 720]},
                        {"at_ms": 350, "command": 104}]
        cases = [
            # Fit View does not care whether the video could follow
            (671, "IVideoWindow::SetWindowPosition", 2, move_and_fit),
            (676, "IVideoWindow::NotifyOwnerMessage", 1, move_and_fit),
            # the shutdown's teardown: the filters stay, the program still ends well
            (734, "IGraphBuilder::EnumFilters", 1, []),
        ]
        run = lambda c: self.run_tool(scenario_=scenario(  # noqa: E731
            cameras=TWO_CAMERAS, faults=[fault(c[1], c[2])], actions=[*c[3], quit_at(600)]))
        for (site, call, _, _), result in self.run_cases(cases, run):
            with self.subTest(site=site, call=call):
                self.assertEnded(result, [ng(site)], 0)


class StuckFilterTest(CaptureTestCase):
    def test_filters_the_graph_will_not_remove(self):
        # Every RemoveFilter fails: the teardown must still end, at Quit and at a
        # switch, and the filters go with the graph.
        stuck = {"call": "IGraphBuilder::RemoveFilter", "count": 0, "hr": E_FAIL}
        cases = [
            ("at Quit", [quit_at(600)]),
            ("at a camera switch, then Quit", [{"at_ms": 400, "select": 1}, quit_at(1500)]),
        ]
        run = lambda c: self.run_tool(timeout=15, scenario_=scenario(  # noqa: E731
            cameras=TWO_CAMERAS, faults=[stuck], actions=c[1]))
        for (name, _), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertEnded(result, [], 0)
                self.assertIn("fault IGraphBuilder::RemoveFilter 80004005", result.trace)


class PropertyPagesTest(CaptureTestCase):
    def test_pages_of_the_filter_and_of_its_first_output_pin(self):
        # Each button is pressed twice: a failure ends nothing, and the second press
        # works as the first did, or opens the pages once the fault has passed.
        no_pages = idle("Bare Camera", filter_pages=None, pin_pages=None)
        empty = idle("Plain Camera", filter_pages=[], pin_pages=[])
        filter_pages = "[Properties] Virtual Camera: Video Proc Amp, Camera Control"
        pin_pages = "[Properties] Capture: Stream Format"
        cases = [
            ("the filter's pages", [idle()], [], 102, [filter_pages] * 2),
            ("the first output pin's pages", [idle()], [], 103, [pin_pages] * 2),
            # with a Smart Tee making the preview, the pages are still the camera pin's
            ("the pin of a camera without a preview pin", [idle(preview_pin=False)], [], 103,
             [pin_pages] * 2),
            ("an object that lists no pages", [empty], [], 102, ["[Properties] Plain Camera:"] * 2),
            ("a filter without pages", [no_pages], [], 102, [ng(242, "80004002")] * 2),
            ("a pin without pages", [no_pages], [], 103, [ng(272, "80004002")] * 2),
            ("the filter's GetPages fails once", [idle()], [fault("ISpecifyPropertyPages::GetPages")], 102,
             [ng(245), filter_pages]),
            ("the pin's GetPages fails once", [idle()], [fault("ISpecifyPropertyPages::GetPages")], 103,
             [ng(275), pin_pages]),
            # the build searched pins twice (the mixer's input, the grabber's input)
            ("the pin search fails once", [idle()], [fault("IBaseFilter::EnumPins", 3)], 103,
             [ng(129), pin_pages]),
        ]

        def run(case):
            _, cameras, faults, command, _ = case
            return self.run_tool(scenario_=scenario(cameras=cameras, faults=faults, actions=[
                {"at_ms": 300, "command": command}, {"at_ms": 400, "command": command}, quit_at(700)]))

        for (name, _, _, _, boxes), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertEnded(result, boxes, 0)
                self.assertEqual(sum(line == "graph run" for line in result.trace), 1)
                # the graph ran on, untouched, until the shutdown stopped it
                self.assertEqual(sum(line == "graph stop" for line in result.trace), 1)


class ColourKeyTest(CaptureTestCase):
    def test_the_key_reaches_the_mixer_as_a_colorref(self):
        cases = [("123456", "563412"), ("000000", "000000"), ("ff0000", "0000ff"), ("0000ff", "ff0000")]
        run = lambda c: self.run_tool(key=c[0], scenario_=scenario(  # noqa: E731
            cameras=[idle()], actions=[quit_at(400)]))
        for (key, colorref), result in self.run_cases(cases, run):
            with self.subTest(key=key):
                self.assertEnded(result, [], 0)
                self.assertIn(f"overlay colorkey type=3 index=0 low={colorref} high={colorref}", result.trace)
