#!/usr/bin/env python3
"""A stand-in for Quorvel.py: the TCP peer that starts the tool and talks to it.

The real script listens inside Poser, starts the tool with "<port> <key>" and answers
each line the tool sends.  This one does the same on 127.0.0.1, records every byte it
receives with the time it arrived, and can be told to misbehave (answer late, never,
too often, close early) so that the tool's side of the conversation can be watched from
outside.

Use it as a module (run_tool() returns a Result) or from the command line, which prints
a transcript of the run and exits with the tool's exit code.
"""

from __future__ import annotations

import argparse
import dataclasses
import json
import os
import re
import select
import shlex
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from typing import Optional, Sequence, Union

BOX_LINE = re.compile(r"^\[[^\]]*\] ")
_HANG_UP = object()


@dataclasses.dataclass
class Behaviour:
    """How the peer answers.  The defaults are those of a well-behaved script."""

    answer: bytes = b"ok\r\n"
    delay_ms: int = 0              # wait this long before each answer
    never_answer: bool = False     # read and record, but answer nothing
    answer_anim: bool = False      # also answer the anim line, which the tool never reads
    close_after_lines: Optional[int] = None  # hang up once this many complete lines came in
    close_on_quit: bool = False    # hang up on the quit line instead of answering it
    hang_up_after_ms: Optional[int] = None   # hang up this long after the connection came
    never_read: bool = False       # accept, then leave everything in the socket
    listen: bool = True            # False: hold a bound port that refuses connections


@dataclasses.dataclass
class Chunk:
    at: float                      # seconds since the tool was started
    data: bytes
    unix: Optional[float] = None   # the same moment as Unix time, for other programs' logs


@dataclasses.dataclass
class Connection:
    opened_at: float
    chunks: list = dataclasses.field(default_factory=list)    # what the tool sent
    answers: list = dataclasses.field(default_factory=list)   # what we sent back
    quit_at: Optional[float] = None     # when the quit line was complete
    peer_closed_at: Optional[float] = None   # the tool closed its end
    we_closed_at: Optional[float] = None

    @property
    def data(self) -> bytes:
        return b"".join(c.data for c in self.chunks)

    @property
    def lines(self) -> list:
        return _split_lines(self.data)


@dataclasses.dataclass
class Result:
    argv: list
    port: int
    exit_code: Optional[int]
    timed_out: bool
    started: float                 # monotonic clock at the tool's start
    exited_at: Optional[float]     # seconds since start
    stderr: list                   # (seconds since start, line without its end)
    stdout: bytes
    connections: list

    @property
    def received(self) -> bytes:
        """Every byte of the first connection; the tool makes only one."""
        return self.connections[0].data if self.connections else b""

    @property
    def lines(self) -> list:
        return _split_lines(self.received)

    @property
    def boxes(self) -> list:
        return [text for _, text in self.stderr if BOX_LINE.match(text)]

    @property
    def box_times(self) -> list:
        return [at for at, text in self.stderr if BOX_LINE.match(text)]

    @property
    def quit_at(self) -> Optional[float]:
        return self.connections[0].quit_at if self.connections else None

    @property
    def shutdown_seconds(self) -> Optional[float]:
        """How long the tool took to exit after its quit line arrived."""
        if self.quit_at is None or self.exited_at is None:
            return None
        return self.exited_at - self.quit_at

    def to_json(self) -> dict:
        def text(b: bytes) -> str:
            return b.decode("latin-1")
        return {
            "argv": self.argv,
            "port": self.port,
            "exit_code": self.exit_code,
            "timed_out": self.timed_out,
            "exited_at_ms": None if self.exited_at is None else round(self.exited_at * 1000),
            "shutdown_ms": None if self.shutdown_seconds is None
            else round(self.shutdown_seconds * 1000),
            "boxes": self.boxes,
            "stderr": [text_ for _, text_ in self.stderr],
            "connections": [{
                "opened_at_ms": round(c.opened_at * 1000),
                "received": text(c.data),
                "chunks": [[round(k.at * 1000, 1), text(k.data)] for k in c.chunks],
                "answers": [[round(k.at * 1000, 1), text(k.data)] for k in c.answers],
            } for c in self.connections],
        }


def _split_lines(data: bytes) -> list:
    """Complete lines, each with its line end; an unfinished tail is left out."""
    lines = data.split(b"\n")
    return [line + b"\n" for line in lines[:-1]]


class Peer:
    """The listening side.  Accepts every connection and serves each on its own thread."""

    def __init__(self, behaviour: Behaviour, port: int = 0, clock=None, on_line=None):
        self.behaviour = behaviour
        self.clock = clock or (lambda: 0.0)
        # on_line(line, at, unix) for every complete line, after it was answered.
        self.on_line = on_line
        self.connections: list = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._threads: list = []
        self._line_seen = threading.Event()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # No SO_REUSEADDR: a port still held by another test must stay theirs.
        self.sock.bind(("127.0.0.1", port))
        self.port = self.sock.getsockname()[1]
        if behaviour.listen:
            self.sock.listen(8)
            self._accepter = threading.Thread(target=self._acceptLoop, daemon=True)
            self._accepter.start()
        else:
            # A bound socket that never listens keeps the port ours and closed:
            # a connection to it is refused.
            self._accepter = None

    def wait_for_line(self, timeout: float) -> bool:
        return self._line_seen.wait(timeout)

    def stop(self, linger: float = 0.2):
        """Takes what is still queued (a connection made just before the tool ended)."""
        if self._accepter is not None:
            time.sleep(linger)
        self._stop.set()
        if self._accepter is not None:
            self._accepter.join()
        for t in list(self._threads):
            t.join(5)
        self.sock.close()

    def _acceptLoop(self):
        while not self._stop.is_set():
            ready, _, _ = select.select([self.sock], [], [], 0.05)
            if not ready:
                continue
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            record = Connection(opened_at=self.clock())
            with self._lock:
                self.connections.append(record)
            t = threading.Thread(target=self._serve, args=(conn, record), daemon=True)
            self._threads.append(t)
            t.start()

    def _serve(self, conn: socket.socket, record: Connection):
        b = self.behaviour
        try:
            if b.never_read:
                self._stop.wait()
                self._drain(conn, record)
                return
            pending = b""
            lines = 0
            hang_up_at = None if b.hang_up_after_ms is None else \
                record.opened_at + b.hang_up_after_ms / 1000.0
            while True:
                data = self._recv(conn, hang_up_at)
                if data is None:        # we were told to stop
                    return
                if data is _HANG_UP:
                    self._hangUp(conn, record)
                    return
                now, unix = self.clock(), time.time()
                if not data:
                    record.peer_closed_at = now
                    return
                record.chunks.append(Chunk(now, data, unix))
                pending += data
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    lines += 1
                    self._line_seen.set()
                    closed = self._answerLine(conn, record, line + b"\n", now)
                    if self.on_line is not None:
                        self.on_line(line + b"\n", now, unix)
                    if closed:
                        return
                    if b.close_after_lines is not None and lines >= b.close_after_lines:
                        self._hangUp(conn, record)
                        return
        finally:
            conn.close()

    def _answerLine(self, conn, record: Connection, line: bytes, now: float) -> bool:
        """Answers one line; True when the connection was closed instead."""
        b = self.behaviour
        keyword = line.split(b" ", 1)[0].strip()
        if keyword == b"quit":
            record.quit_at = now
            if b.close_on_quit:
                self._hangUp(conn, record)
                return True
        if b.never_answer or (keyword == b"anim" and not b.answer_anim):
            return False
        if b.delay_ms:
            time.sleep(b.delay_ms / 1000.0)
        # Stamped before it leaves, so anything the tool does on receiving it is later.
        sent_at = self.clock()
        try:
            conn.sendall(b.answer)
        except OSError:
            return False
        record.answers.append(Chunk(sent_at, b.answer))
        return False

    def _recv(self, conn: socket.socket, hang_up_at: Optional[float]):
        while not self._stop.is_set():
            if hang_up_at is not None and self.clock() >= hang_up_at:
                return _HANG_UP
            ready, _, _ = select.select([conn], [], [], 0.05)
            if ready:
                try:
                    return conn.recv(65536)
                except ConnectionResetError:
                    return b""
        return None

    def _drain(self, conn: socket.socket, record: Connection):
        conn.setblocking(False)
        while True:
            try:
                data = conn.recv(65536)
            except (BlockingIOError, ConnectionResetError):
                return
            if not data:
                return
            record.chunks.append(Chunk(self.clock(), data, time.time()))

    def _hangUp(self, conn: socket.socket, record: Connection):
        record.we_closed_at = self.clock()
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def run_tool(tool: str,
             key: str = "ff00ff",
             extra_args: Sequence[str] = (),
             args: Optional[Sequence[str]] = None,
             cwd: Optional[str] = None,
             scenario: Union[None, str, dict] = None,
             env: Optional[dict] = None,
             behaviour: Optional[Behaviour] = None,
             port: int = 0,
             signal_after_line: Optional[tuple] = None,
             timeout: float = 30.0,
             on_line=None,
             launcher: Sequence[str] = ()) -> Result:
    """Starts the tool against a fresh peer and waits for it to end.

    args replaces the whole command line; "{port}" in it is the peer's port.
    signal_after_line = (signum, ms): send that signal this long after the first
    complete line arrived.  A tool still running after `timeout` seconds is killed.
    on_line(line, at, unix) is called on the peer's thread for every complete line the
    tool sent, once it was answered; it should return quickly, the tool is waiting.
    launcher comes before the tool on the command that is started: a program that in
    its turn starts the tool (a second Windows and a driver), whose exit code then
    stands for the tool's.
    """
    behaviour = behaviour or Behaviour()
    started = time.monotonic()
    clock = lambda: time.monotonic() - started  # noqa: E731
    peer = Peer(behaviour, port=port, clock=clock, on_line=on_line)
    scratch = None
    try:
        if args is None:
            argv = [str(peer.port), key, *extra_args]
        else:
            argv = [a.replace("{port}", str(peer.port)) for a in args]
        child_env = dict(os.environ if env is None else env)
        if isinstance(scenario, dict):
            scratch = tempfile.TemporaryDirectory(prefix="quorvel-scenario-")
            path = os.path.join(scratch.name, "scenario.json")
            with open(path, "w") as f:
                json.dump(scenario, f)
            child_env["QUORVEL_SIM"] = path
        elif scenario is not None:
            child_env["QUORVEL_SIM"] = os.path.abspath(scenario)

        # A relative path means relative to where we were started, not to the tool's cwd.
        if os.sep in tool:
            tool = os.path.abspath(tool)
        started = time.monotonic()
        proc = subprocess.Popen([*launcher, tool, *argv], cwd=cwd, env=child_env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        stderr_lines: list = []
        stdout_parts: list = []

        def readErr():
            for raw in iter(proc.stderr.readline, b""):
                stderr_lines.append((clock(), raw.decode("utf-8", "replace").rstrip("\r\n")))

        def readOut():
            stdout_parts.append(proc.stdout.read())

        readers = [threading.Thread(target=readErr, daemon=True),
                   threading.Thread(target=readOut, daemon=True)]
        for r in readers:
            r.start()

        if signal_after_line is not None:
            signum, ms = signal_after_line

            def poke():
                if peer.wait_for_line(timeout) and proc.poll() is None:
                    time.sleep(ms / 1000.0)
                    if proc.poll() is None:
                        proc.send_signal(signum)
            threading.Thread(target=poke, daemon=True).start()

        timed_out = False
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            proc.kill()
            proc.wait()
        exited_at = clock()
        for r in readers:
            r.join(5)
        proc.stdout.close()
        proc.stderr.close()
        peer.stop()
        return Result(argv=argv, port=peer.port, exit_code=proc.returncode,
                      timed_out=timed_out, started=started, exited_at=exited_at,
                      stderr=stderr_lines, stdout=b"".join(stdout_parts),
                      connections=list(peer.connections))
    finally:
        if scratch is not None:
            scratch.cleanup()
        if peer.sock.fileno() != -1:
            peer.stop(linger=0)


# ---- the command line ------------------------------------------------------------

def _show(data: bytes) -> str:
    return repr(data)[1:]


def transcript(result: Result) -> str:
    events = []
    for n, conn in enumerate(result.connections):
        tag = "" if len(result.connections) == 1 else f"#{n + 1} "
        events.append((conn.opened_at, f"{tag}connection accepted"))
        events += [(c.at, f"{tag}tool -> {_show(c.data)}") for c in conn.chunks]
        events += [(c.at, f"{tag}peer -> {_show(c.data)}") for c in conn.answers]
        if conn.we_closed_at is not None:
            events.append((conn.we_closed_at, f"{tag}peer hung up"))
        if conn.peer_closed_at is not None:
            events.append((conn.peer_closed_at, f"{tag}tool closed the connection"))
    for at, text in result.stderr:
        kind = "box " if BOX_LINE.match(text) else "err "
        events.append((at, f"{kind} {text}"))
    events.sort(key=lambda e: e[0])
    out = [f"{at * 1000:8.1f} ms  {text}" for at, text in events]
    if result.timed_out:
        out.append("standin: the tool did not end in time and was killed")
    end = f"standin: tool exited with code {result.exit_code}"
    if result.exited_at is not None:
        end += f" after {result.exited_at * 1000:.0f} ms"
    if result.shutdown_seconds is not None:
        end += f", {result.shutdown_seconds * 1000:.0f} ms after the quit line"
    elif not result.connections:
        end += "; it never connected"
    out.append(end)
    return "\n".join(out)


def add_behaviour_options(p: argparse.ArgumentParser):
    """The options that say how the peer answers; the live demo takes them too."""
    p.add_argument("--port", type=int, default=0, help="port to listen on (default: any free one)")
    p.add_argument("--answer", default="ok\\r\\n", help="answer text, \\r and \\n escaped")
    p.add_argument("--delay-ms", type=int, default=0, help="wait before each answer")
    p.add_argument("--never-answer", action="store_true")
    p.add_argument("--answer-anim", action="store_true", help="answer the anim line too")
    p.add_argument("--close-after", type=int, metavar="N", help="hang up after N lines")
    p.add_argument("--close-on-quit", action="store_true", help="hang up on the quit line")
    p.add_argument("--hang-up-after", type=int, metavar="MS",
                   help="hang up this long after the connection came")
    p.add_argument("--never-read", action="store_true", help="accept but never read")
    p.add_argument("--no-listen", action="store_true", help="keep the port closed")
    p.add_argument("--sigterm-after", type=int, metavar="MS",
                   help="send SIGTERM this long after the first line arrived")


def behaviour_from(o: argparse.Namespace) -> Behaviour:
    return Behaviour(
        answer=o.answer.encode().decode("unicode_escape").encode("latin-1"),
        delay_ms=o.delay_ms, never_answer=o.never_answer, answer_anim=o.answer_anim,
        close_after_lines=o.close_after, close_on_quit=o.close_on_quit,
        hang_up_after_ms=o.hang_up_after,
        never_read=o.never_read, listen=not o.no_listen)


def main(argv: Optional[Sequence[str]] = None) -> int:
    p = argparse.ArgumentParser(
        description="Start the tool the way Quorvel.py does and show what it says.",
        epilog="Words after -- are added to the tool's command line after the port and key.")
    p.add_argument("--tool", required=True, help="path of the quorvel binary")
    p.add_argument("--key", default="ff00ff", help="colour key in hex (default ff00ff)")
    p.add_argument("--args", help="the whole command line instead, {port} standing for the port")
    p.add_argument("--cwd", default=".", help="working directory (holds Quorvel.ini and Data/)")
    p.add_argument("--scenario", help="simulation scenario (JSON), passed as QUORVEL_SIM")
    add_behaviour_options(p)
    p.add_argument("--timeout", type=float, default=60.0, help="kill the tool after this (s)")
    p.add_argument("--json", action="store_true", help="print the result as JSON")
    p.add_argument("extra", nargs="*", help=argparse.SUPPRESS)
    o = p.parse_args(argv)

    behaviour = behaviour_from(o)
    result = run_tool(
        o.tool, key=o.key, extra_args=o.extra,
        args=None if o.args is None else shlex.split(o.args),
        cwd=o.cwd, scenario=o.scenario, behaviour=behaviour, port=o.port,
        signal_after_line=None if o.sigterm_after is None else (signal.SIGTERM, o.sigterm_after),
        timeout=o.timeout)
    if o.json:
        print(json.dumps(result.to_json(), indent=2))
    else:
        print(f"standin: listened on 127.0.0.1:{result.port}"
              f"{'' if behaviour.listen else ' (closed)'}; ran {o.tool} "
              + " ".join(shlex.quote(a) for a in result.argv))
        print(transcript(result))
    return result.exit_code if result.exit_code is not None and result.exit_code >= 0 else 2


if __name__ == "__main__":
    sys.exit(main())
