// The C runtime's part, for the main() of the machine the program runs on: the
// machine readies itself, then hands over to this.
#pragma once

namespace quorvel::machine {

// Lets SIGINT and SIGTERM close the program's dialog, joins argv[1..] with single
// blanks into the command-line text and returns what WinMain returns. Call it before
// any thread has started, so that every thread keeps the two signals blocked.
int runProgram(int argc, char** argv);

}  // namespace quorvel::machine
