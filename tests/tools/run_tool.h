// Runs one of the built tools and captures its exit code and everything it printed.
#pragma once

#include <sys/wait.h>
#include <cstdio>
#include <string>

namespace fixture {

struct ToolRun {
  int exitCode = -1;
  std::string output;
};

inline std::string toolPath(const std::string& tool) { return std::string(QUORVEL_TOOLS_BIN) + "/" + tool; }

// args is appended to the command line as it is: quote paths with spaces yourself.
inline ToolRun runTool(const std::string& tool, const std::string& args) {
  ToolRun run;
  const std::string command = toolPath(tool) + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[512];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.output.append(chunk, n);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace fixture
