#!/usr/bin/env python3
"""Measures plummet in its real window on private Xvfb servers: CPU over wall time, the pace of
the descent frames, the time to the first presented frame and peak memory over whole runs with
no key, and the delay from a key's sending to its entry in the key queue.

Usage: bench/measure_window.py PLUMMET [--runs N] [--keys N] [--json FILE] [--wine PREFIX]
Needs Xvfb, xdotool, libX11 and libXtst (bench/run.sh installs them).

With --wine PREFIX, PLUMMET is plummet.exe, run under Wine in that prefix (tests/wine.sh); the
CPU of Wine's own processes of the prefix (wineserver and the services it starts) is counted
beside the program's.

The program writes its own timestamps with PLUMMET_TRACE=FILE (see bench/README.md); CPU time and
peak memory come from the kernel's accounting of the child (wait4). Every clock here is
CLOCK_MONOTONIC, which this script and the program share (under Wine CLOCK_MONOTONIC_RAW, which
Wine's QueryPerformanceCounter reads).
"""

import argparse
import ctypes
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

WINE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "wine.sh")
PACE_NS = 50_000_000
clock_id = time.CLOCK_MONOTONIC  # the program's clock: CLOCK_MONOTONIC_RAW under Wine


def now_ns():
    return time.clock_gettime_ns(clock_id)
  # a descent frame's counted pause: 5000 counts of 10 us
TITLE_PRESENTS = 66  # the title picture's sleep and the 65 steps of the aircraft animation


class Xvfb:
    """An X server of its own on a free display, for the length of a with-block."""

    def __init__(self, width, height):
        self.size = f"{width}x{height}x24"
        self.process = None
        self.display = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


class KeySender:
    """Sends key presses through the XTEST extension, noting the time just before each."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")

    def focus(self, window):
        revert_to_parent = 2
        self.x11.XSetInputFocus(self.dpy, window, revert_to_parent, 0)
        self.x11.XSync(self.dpy, 0)

    def press(self, name):
        keycode = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        sent_ns = now_ns()
        self.xtst.XTestFakeKeyEvent(self.dpy, keycode, 1, 0)
        self.x11.XFlush(self.dpy)
        self.xtst.XTestFakeKeyEvent(self.dpy, keycode, 0, 0)
        self.x11.XFlush(self.dpy)
        return sent_ns

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def find_window(display, timeout_s=20):
    # By its class, as the window tests find it (tests/xvfb_lib.sh): SDL's window is of class
    # "plummet", Wine's of "plummet.exe". The UTF-8 title ("plummet — ...") xdotool reads only in
    # part. Wine also makes hidden windows of its class: only a shown one counts.
    env = dict(os.environ, DISPLAY=display)
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class",
                            r"^plummet(\.exe)?$"], env=env,
                           capture_output=True, text=True, timeout=timeout_s)
    return int(found.stdout.split()[0])


def read_trace(path):
    trace = {"present": [], "redraw": [], "key_seen": [], "key_queued": [], "wait": [],
             "path": []}
    with open(path) as lines:
        for line in lines:
            kind, *values = line.split()
            trace[kind].append([int(v) for v in values])
    return trace


def running_out(pid):
    """Whether the child has ended, without reaping it: wait4 takes its accounting later."""
    return os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None


def wine_helpers_cpu_ns(prefix, exclude):
    """CPU time so far of every process of the Wine prefix but the one excluded, by pid."""
    tick_ns = 1e9 / os.sysconf("SC_CLK_TCK")
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == exclude:
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if f"WINEPREFIX={prefix}".encode() not in environ.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            found[int(entry)] = (int(fields[11]) + int(fields[12])) * tick_ns
        except OSError:
            continue
    return found


def run_once(binary, display, keys=0, wine=None):
    """One whole run; with keys, that many "x" presses (a key the game ignores) during the
    descent, at random moments 100 to 200 ms apart."""
    with tempfile.TemporaryDirectory() as work:
        trace_path = os.path.join(work, "trace.txt")
        # The run's recording goes to the work folder, not the user's replays.
        env = dict(os.environ, DISPLAY=display, PLUMMET_TRACE=trace_path, SDL_VIDEODRIVER="x11",
                   XDG_DATA_HOME=work)
        # --once: the program ends with its run, without the end screen.
        command = [WINE, wine, binary, "--once"] if wine else [binary, "--once"]
        helpers_before = wine_helpers_cpu_ns(wine, -1) if wine else {}
        start_ns = now_ns()
        child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        sent = []
        if keys:
            sender = KeySender(display)
            sender.focus(find_window(display))
            # The title act lasts about 4.3 s; the descent at most 15 s after it.
            time.sleep(max(0.0, 5.0 - (now_ns() - start_ns) / 1e9))
            for _ in range(keys):
                if running_out(child.pid):
                    break
                sent.append(sender.press("x"))
                time.sleep(random.uniform(0.100, 0.200))
            sender.close()
        helpers_ns = 0
        if wine:
            while not running_out(child.pid):
                time.sleep(0.01)
            helpers_after = wine_helpers_cpu_ns(wine, child.pid)
            helpers_ns = sum(ns - helpers_before.get(pid, 0) for pid, ns in helpers_after.items())
        _, status, usage = os.wait4(child.pid, 0)
        end_ns = now_ns()
        child.returncode = os.waitstatus_to_exitcode(status)
        stderr = child.stderr.read().decode(errors="replace")
        child.stderr.close()
        if child.returncode != 0:
            raise RuntimeError(f"plummet exited with {child.returncode}: {stderr}")
        trace = read_trace(trace_path)
    return {"start_ns": start_ns, "end_ns": end_ns, "usage": usage, "trace": trace, "sent": sent,
            "helpers_ns": helpers_ns}


def progress(message):
    """A line on standard error while the runs go on: each whole run takes up to half a
    minute, and the report comes only at the end."""
    print(message, file=sys.stderr, flush=True)


def timed_run(binary, display, what, keys=0, wine=None):
    progress(f"  {what} ...")
    started_ns = time.monotonic_ns()
    run = run_once(binary, display, keys, wine)
    progress(f"  {what}: {(time.monotonic_ns() - started_ns) / 1e9:.1f} s")
    return run


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def cpu_figures(run):
    wall_ns = run["end_ns"] - run["start_ns"]
    usage = run["usage"]
    cpu_ns = int((usage.ru_utime + usage.ru_stime) * 1e9)
    trace = run["trace"]
    display_cpu_ns = sum(r[3] for r in trace["present"] + trace["redraw"])
    display_wall_ns = sum(r[2] for r in trace["present"] + trace["redraw"])
    return {
        "wall_s": wall_ns / 1e9,
        "cpu_percent": 100 * cpu_ns / wall_ns,
        "wine_helpers_cpu_percent": 100 * run["helpers_ns"] / wall_ns,
        "cpu_without_display_percent": 100 * (cpu_ns - display_cpu_ns) / wall_ns,
        "display_cpu_percent": 100 * display_cpu_ns / wall_ns,
        "display_wall_ms_per_present": display_wall_ns / 1e6 / max(1, len(trace["present"])),
        "peak_rss_mb": usage.ru_maxrss / 1024,
        "first_present_ms": (trace["present"][0][1] - run["start_ns"]) / 1e6,
        "presents": len(trace["present"]),
        "redraws": len(trace["redraw"]),
        "path": "framebuffer" if trace["path"] and trace["path"][0][0] == 0 else "renderer",
    }


def frame_periods_ms(run):
    """Periods between the presents of successive descent frames: by when the display call
    returned (the frame is shown) and by when it began (the frame was handed over)."""
    presents = run["trace"]["present"][TITLE_PRESENTS:-1]  # not the title act, not the crash
    shown = [(b[1] - a[1]) / 1e6 for a, b in zip(presents, presents[1:])]
    handed = [(b[0] - a[0]) / 1e6 for a, b in zip(presents, presents[1:])]
    return shown, handed


def key_delays_ms(run):
    """Per key: sent to queued, and SDL's making of the event to queued; only keys that arrived
    while the program waited (in a pause)."""
    trace = run["trace"]
    queued = [q[0] for q in trace["key_queued"]]
    seen = [s[0] for s in trace["key_seen"]]
    waits = trace["wait"]
    sent_to_queue, seen_to_queue, outside = [], [], 0
    for i, sent_ns in enumerate(run["sent"][:len(queued)]):
        in_wait = any(w[0] <= sent_ns <= w[1] for w in waits)
        if not in_wait:
            outside += 1
            continue
        sent_to_queue.append((queued[i] - sent_ns) / 1e6)
        if i < len(seen):
            seen_to_queue.append((queued[i] - seen[i]) / 1e6)
    lost = len(run["sent"]) - len(queued)
    return sent_to_queue, seen_to_queue, outside, lost


def summary(values):
    return {"median": statistics.median(values), "p99": percentile(values, 0.99),
            "worst": max(values), "count": len(values)}


def machine():
    model = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{model}, {os.cpu_count()} cores, {os.uname().sysname} {os.uname().release}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--runs", type=int, default=3, help="no-key runs per window size")
    parser.add_argument("--keys", type=int, default=100, help="keys to send during pauses")
    parser.add_argument("--json", help="also write every figure to this file")
    parser.add_argument("--wine", metavar="PREFIX", help="run plummet.exe under Wine in PREFIX")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    wine = os.path.abspath(args.wine) if args.wine else None
    if wine:
        global clock_id
        clock_id = time.CLOCK_MONOTONIC_RAW

    results = {"machine": machine(), "sizes": {}, "wine": wine is not None}
    # A desktop of 800 x 600 leaves room only for the 640 x 480 window; 1920 x 1080 takes the
    # default 1280 x 960.
    sizes = {"640x480": (800, 600), "1280x960": (1920, 1080)}
    progress(f"measuring whole runs in the window: {args.runs} without keys in each of "
             f"{len(sizes)} window sizes, then runs with {args.keys} keys")
    for label, (width, height) in sizes.items():
        with Xvfb(width, height) as server:
            if wine:  # Wine starts its services with the first window of a display
                timed_run(binary, server.display, f"{label} window, Wine's first run", wine=wine)
            runs = [timed_run(binary, server.display, f"{label} window, run {i + 1} of {args.runs}",
                              wine=wine)
                    for i in range(args.runs)]
        cpu = [cpu_figures(run) for run in runs]
        shown, handed = [], []
        for run in runs:
            s, h = frame_periods_ms(run)
            shown += s
            handed += h
        results["sizes"][label] = {
            "runs": cpu,
            "period_shown_ms": summary(shown),
            "period_handed_ms": summary(handed),
        }
    # An obstacle may end a run early: runs follow one another until enough keys were sent.
    sent_to_queue, seen_to_queue, outside, lost = [], [], 0, 0
    with Xvfb(800, 600) as server:
        for attempt in range(10):
            if len(sent_to_queue) >= args.keys:
                break
            key_run = timed_run(binary, server.display,
                                f"key run {attempt + 1}, {len(sent_to_queue)} of {args.keys} "
                                "keys measured so far", keys=args.keys - len(sent_to_queue),
                                wine=wine)
            run_sent, run_seen, run_outside, run_lost = key_delays_ms(key_run)
            sent_to_queue += run_sent
            seen_to_queue += run_seen
            outside += run_outside
            lost += run_lost
    results["keys"] = {
        "sent_to_queue_ms": summary(sent_to_queue),
        "event_to_queue_ms": summary(seen_to_queue),
        "sent_outside_pauses": outside,
        "not_queued": lost,
    }
    print_report(results)
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=2)


def print_report(results):
    print(f"machine: {results['machine']}")
    print("| figure | " + " | ".join(results["sizes"]) + " | target |")
    print("|---|" + "---|" * len(results["sizes"]) + "---|")

    def row(name, target, pick):
        cells = [pick(size) for size in results["sizes"].values()]
        print(f"| {name} | " + " | ".join(cells) + f" | {target} |")

    def over_runs(key, fmt):
        return lambda size: " / ".join(fmt.format(r[key]) for r in size["runs"])

    row("window path", "", lambda s: s["runs"][0]["path"])
    row("run length, s", "", over_runs("wall_s", "{:.1f}"))
    row("CPU without the display's calls, % of a core", "<= 1", over_runs(
        "cpu_without_display_percent", "{:.2f}"))
    row("CPU of the whole process, % of a core", "<= 5 at 640x480", over_runs(
        "cpu_percent", "{:.2f}"))
    row("  of which inside the display's calls, %", "", over_runs("display_cpu_percent",
                                                                  "{:.2f}"))
    if results["wine"]:
        row("CPU of Wine's own processes (wineserver, ...), % of a core", "", over_runs(
            "wine_helpers_cpu_percent", "{:.2f}"))
    row("display call, wall ms per present", "", over_runs("display_wall_ms_per_present",
                                                           "{:.3f}"))
    for key, name in (("period_shown_ms", "frame period (shown)"),
                      ("period_handed_ms", "frame period (handed over)")):
        row(f"{name} median, ms", "50 +- 0.5", lambda s, k=key: f"{s[k]['median']:.3f}")
        row(f"{name} 99th percentile, ms", "50 +- 2", lambda s, k=key: f"{s[k]['p99']:.3f}")
        row(f"{name} worst, ms", "", lambda s, k=key: f"{s[k]['worst']:.3f}")
    row("first presented frame after start, ms", "<= 100", over_runs("first_present_ms",
                                                                      "{:.1f}"))
    row("peak memory (RSS), MB", "<= 40", over_runs("peak_rss_mb", "{:.1f}"))
    keys = results["keys"]
    sent, seen = keys["sent_to_queue_ms"], keys["event_to_queue_ms"]
    print(f"\nkeys ({sent['count']} sent during pauses, 640x480 window; "
          f"{keys['sent_outside_pauses']} sent while drawing left out, "
          f"{keys['not_queued']} not queued before the end):")
    print("| figure | median | 99th percentile | worst | target |")
    print("|---|---|---|---|---|")
    print(f"| key sent (XTEST) to key queue, ms | {sent['median']:.3f} | {sent['p99']:.3f} | "
          f"{sent['worst']:.3f} | median <= 2, worst <= 10 |")
    event = "the key message" if results["wine"] else "SDL's key event"
    print(f"| {event} to key queue, ms | {seen['median']:.3f} | {seen['p99']:.3f} | "
          f"{seen['worst']:.3f} | |")


if __name__ == "__main__":
    sys.exit(main())
