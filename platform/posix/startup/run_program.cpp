// The C runtime's part of a Windows program: turns argv into the command-line text
// and calls the program's WinMain, after letting SIGINT and SIGTERM close the
// program's dialog, as closing the window would.
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "quorvel/machine/driver.h"
#include "quorvel/machine/startup.h"
#include "quorvel/win.h"

namespace {

// An instance handle is only ever compared and passed back; any fixed value will do.
HINSTANCE const programInstance = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x00400000));

sigset_t closingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The two signals stay blocked in every thread but this one, which waits for them.
// WM_CLOSE goes to the dialog like a click on its close button; before the dialog
// exists there is nothing to close, and the signal ends the process its default way.
void waitForSignals() {
  const sigset_t set = closingSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (HWND dialog = quorvel::ui::toolDialogFromAnyThread(); dialog && PostMessageA(dialog, WM_CLOSE, 0, 0)) continue;
    std::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
  }
}

std::string commandLineText(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

}  // namespace

int quorvel::machine::runProgram(int argc, char** argv) {
  // A peer that goes away must show up as a failed send, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = closingSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  std::thread(waitForSignals).detach();

  std::string text = commandLineText(argc, argv);
  return WinMain(programInstance, nullptr, text.data(), SW_SHOWDEFAULT);
}
