/*
 * Runs the marker and pattern tools by name through fixture::runTool and checks their exit codes,
 * their messages and the files they leave. A table covers help and refused invocations. The other
 * tests draw a marker with one tool and pass that file to the other, so the drawing step is an
 * ASSERT. What the tools write is held against the same library calls made inside the test.
 */
#include "common/pattern.h"
#include "mkmarker/designs.h"
#include "run_tool.h"
#include "test_files.h"

#include <gtest/gtest.h>

using namespace quorvel::tools;

namespace {

// args is a std::string because some rows join scratch paths at run time; said is a fragment to be
// found in the output, not the whole message.
struct CliCase {
  const char* tool;
  std::string args;
  int exitCode;
  const char* said;
};

TEST(ToolCommandLines, BadInputGivesAClearMessageAndAFailingExitCode) {
  const std::string text = fixture::writeFile("words.png", "not an image\n");
  const std::string marker = fixture::scratchPath("cli-marker.png");
  // Has to exist before the table runs: the row with an uncreatable output directory needs a
  // readable input to get as far as writing.
  writeImage(marker, drawMarker("flag", 64));
  // A malformed command line exits with 2, a well-formed one whose value or file is refused with
  // 1. So size "big" gives 2, while 100, a number but 3 * 32 + 4, gives 1.
  const CliCase cases[] = {
      {"quorvel_mkmarker", "--help", 0, "usage: quorvel_mkmarker"},
      {"quorvel_mkmarker", "", 2, "--design is required"},
      {"quorvel_mkmarker", "--design quorvel --out x.png --size 100", 1, "multiple of 32"},
      {"quorvel_mkmarker", "--design quorvel --out x.png --size big", 2, "expected a number"},
      {"quorvel_mkmarker", "--design quorvel --out x.png --colour red", 2, "unknown option --colour"},
      {"quorvel_mkmarker", "--design nothing --out x.png", 1, "unknown design 'nothing'"},
      {"quorvel_mkmarker", "--design quorvel --out " + fixture::scratchPath("x.gif"), 1, "unknown image type"},
      {"quorvel_mkpatt", "--help", 0, "usage: quorvel_mkpatt"},
      {"quorvel_mkpatt", marker, 2, "expected an input image and an output pattern file"},
      {"quorvel_mkpatt", fixture::scratchPath("missing.png") + " out.patt", 1, "cannot open file"},
      {"quorvel_mkpatt", text + " out.patt", 1, "not a PNG"},
      {"quorvel_mkpatt", marker + " /nonexistent-dir/out.patt", 1, "cannot create file"},
  };
  for (const CliCase& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args);
    const fixture::ToolRun run = fixture::runTool(c.tool, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
  }
}

TEST(ToolCommandLines, MarkerAndPatternToolsWriteWhatTheLibraryComputes) {
  const std::string image = fixture::scratchPath("q.png");
  const std::string patt = fixture::scratchPath("patt.q");
  ASSERT_EQ(fixture::runTool("quorvel_mkmarker", "--design quorvel --size 256 --out " + image).exitCode, 0);
  const Image drawn = readImage(image);
  EXPECT_EQ(drawn.pixels, drawMarker("quorvel", 256).pixels);

  const fixture::ToolRun run = fixture::runTool("quorvel_mkpatt", image + " " + patt);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("ambiguity -0.064 (other turns -0.064, mirror image -0.064)"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
  const PatternFile written = readPatternFile(patt);
  // Starts at 1 because each orientation is compared with the one before it.
  for (int h = 1; h < 4; ++h) EXPECT_EQ(written[h], rotateCcw(written[h - 1])) << h;
  // Both sides start from the same PNG, so the texts must agree byte for byte.
  EXPECT_EQ(fixture::readFile(patt), formatPatternFile(orientations(samplePattern(drawn))));
}

TEST(ToolCommandLines, PatternToolWarnsOfAnAmbiguousMarkerEvenWhenQuiet) {
  const std::string image = fixture::scratchPath("flag.png");
  ASSERT_EQ(fixture::runTool("quorvel_mkmarker", "--design flag --size 256 --out " + image).exitCode, 0);
  const fixture::ToolRun run =
      fixture::runTool("quorvel_mkpatt", "--quiet " + image + " " + fixture::scratchPath("f.patt"));
  EXPECT_EQ(run.exitCode, 0);  // the file is still written: the warning informs
  EXPECT_NE(run.output.find("is ambiguous: its mirror image matches it at 0.463, above 0.4"), std::string::npos)
      << run.output;
}

}  // namespace
