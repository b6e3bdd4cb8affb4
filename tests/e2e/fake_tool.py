#!/usr/bin/env python3
"""A scripted client that stands in for the tool when the stand-in itself is tested.

argv: "<port> <key> ..." as the tool gets it.  FAKE_STEPS holds a JSON list of steps:
["send", text], ["recv"] (one receive, at most 31 bytes, result to stdout), ["box", text]
(one line on stderr as a box would write), ["sleep", ms], ["exit", code], ["await_term"]
(sleep until SIGTERM, then go on with the next step).  The
connection is made before the first step; a refused one is printed and ends the run.
"""
import json
import os
import signal
import socket
import sys
import time


def main():
    port = int(sys.argv[1])
    steps = json.loads(os.environ.get("FAKE_STEPS", "[]"))
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.connect(("127.0.0.1", port))
    except OSError as e:
        print(json.dumps({"connect_error": e.errno}), flush=True)
        return 0
    s.settimeout(1)  # a short stand-in for the tool's 10 s
    for step in steps:
        kind = step[0]
        if kind == "send":
            s.sendall(step[1].encode("latin-1"))
        elif kind == "recv":
            try:
                got = s.recv(31).decode("latin-1")
                print(json.dumps({"recv": got}), flush=True)
            except OSError as e:
                print(json.dumps({"recv_error": type(e).__name__}), flush=True)
        elif kind == "box":
            sys.stderr.write(step[1] + "\n")
            sys.stderr.flush()
        elif kind == "sleep":
            time.sleep(step[1] / 1000.0)
        elif kind == "await_term":
            got = []
            signal.signal(signal.SIGTERM, lambda *_: got.append(1))
            deadline = time.monotonic() + 10
            while not got and time.monotonic() < deadline:
                time.sleep(0.01)
        elif kind == "exit":
            s.close()
            return step[1]
    s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
