#!/usr/bin/env python3
"""Measures plummet in its real window on private Xvfb servers: CPU over wall time, the pace of
the descent frames, the time to the first presented frame and peak memory over whole runs with
no key, and the delay from a key's sending to its entry in the key queue.

Usage: bench/measure_window.py [NAME=]PLUMMET... [--runs N] [--keys N] [--scales LIST]
                               [--start HH:MM:SS|random] [--json FILE] [--wine PREFIX]
                               [--window-manager PROGRAM]
Needs Xvfb, xdotool, libX11 and libXtst (bench/run.sh installs them), and libfaketime for a
fixed start.

The no-key runs are made in a 640 x 480 window, a 1280 x 960 one and in full screen on a
1920 x 1080 desktop, for every program given (NAME names it in the tables, say before= and
after=) and every scaling of --scales (default: sharp and nearest). They are interleaved: each
round makes one run of every program, scaling and size in turn, so that the machine's load
weighs on all of them alike. By default every run starts at the same time of day (09:10:00, a
21 s jump that falls to the ground), frozen by libfaketime, so that every run is the same jump:
the start-up's CPU, spread over a run's length, then weighs alike too. --start random keeps the
real time of day (a different jump each time), which Wine's runs use.

With --window-manager PROGRAM (openbox) every X server runs that window manager, as a desktop
does. Bare Xvfb has none, and in full screen SDL then waits for an answer to its full-screen
request that never comes (about 100 ms before the first frame).

With --wine PREFIX, PLUMMET is plummet.exe, run under Wine in that prefix (tests/wine.sh); the
CPU of Wine's own processes of the prefix (wineserver and the services it starts) is counted
beside the program's.

The program writes its own timestamps with PLUMMET_TRACE=FILE (see bench/README.md); CPU time and
peak memory come from the kernel's accounting of the child (wait4). Every clock here is
CLOCK_MONOTONIC, which this script and the program share (under Wine CLOCK_MONOTONIC_RAW, which
Wine's QueryPerformanceCounter reads).
"""

import argparse
import contextlib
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
PACE_NS = 50_000_000  # a descent frame's counted pause: 5000 counts of 10 us
clock_id = time.CLOCK_MONOTONIC  # the program's clock: CLOCK_MONOTONIC_RAW under Wine


def now_ns():
    return time.clock_gettime_ns(clock_id)


TITLE_PRESENTS = 66  # the title picture's sleep and the 65 steps of the aircraft animation


class Xvfb:
    """An X server of its own on a free display, for the length of a with-block."""

    def __init__(self, width, height, window_manager=None):
        self.size = f"{width}x{height}x24"
        self.window_manager = window_manager
        self.process = None
        self.manager = None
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
        if self.window_manager:
            self.manager = subprocess.Popen(
                [self.window_manager], env=dict(os.environ, DISPLAY=self.display),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for_window_manager(self.display)
        return self

    def __exit__(self, *exc):
        if self.manager:
            self.manager.terminate()
            self.manager.wait()
        self.process.terminate()
        self.process.wait()


def wait_for_window_manager(display, timeout_s=10.0):
    """Waits until a window manager of the EWMH kind (openbox) announces itself on the display:
    the atom it sets on the root window exists."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        dpy = x11.XOpenDisplay(display.encode())
        if dpy:
            found = x11.XInternAtom(dpy, b"_NET_SUPPORTING_WM_CHECK", 1)
            x11.XCloseDisplay(dpy)
            if found:
                time.sleep(0.2)  # the manager sets the property just after making the atom
                return
        time.sleep(0.05)
    raise RuntimeError(f"no window manager came up on {display}")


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


def faketime_library():
    for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"):
        path = os.path.join(folder, "faketime", "libfaketime.so.1")
        if os.path.exists(path):
            return path
    raise RuntimeError("libfaketime is not installed (Debian package faketime); "
                       "or use --start random")


def run_once(binary, display, keys=0, wine=None, options=(), start=None):
    """One whole run; with keys, that many "x" presses (a key the game ignores) during the
    descent, at random moments 100 to 200 ms apart. options go to the program; start, a time
    of day HH:MM:SS, freezes the wall clock there (the monotonic clock runs on)."""
    with tempfile.TemporaryDirectory() as work:
        trace_path = os.path.join(work, "trace.txt")
        # The run's recording goes to the work folder, not the user's replays.
        env = dict(os.environ, DISPLAY=display, PLUMMET_TRACE=trace_path, SDL_VIDEODRIVER="x11",
                   XDG_DATA_HOME=work)
        if start:
            env.update(TZ="UTC", LD_PRELOAD=faketime_library(), FAKETIME=f"2027-01-01 {start}",
                       FAKETIME_DONT_FAKE_MONOTONIC="1")
        # --once: the program ends with its run, without the end screen.
        command = ([WINE, wine, binary] if wine else [binary]) + ["--once", *options]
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


def timed_run(binary, display, what, keys=0, wine=None, options=(), start=None):
    progress(f"  {what} ...")
    started_ns = time.monotonic_ns()
    run = run_once(binary, display, keys, wine, options, start)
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
    if not values:
        return {"median": float("nan"), "p99": float("nan"), "worst": float("nan"), "count": 0}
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


# The sizes measured: the desktop's size, the window's, and the program's options for it. A
# desktop of 800 x 600 leaves room only for the 640 x 480 window; 1920 x 1080 takes the default
# 1280 x 960, and the whole of it in full screen.
SIZES = {
    "640x480": ((800, 600), []),
    "1280x960": ((1920, 1080), []),
    "1920x1080 full screen": ((1920, 1080), ["--fullscreen"]),
}


def program_arg(text):
    """[NAME=]PATH: a program to measure and its name in the tables."""
    name, sep, path = text.partition("=")
    if not sep or "/" in name:
        name, path = os.path.basename(text), text
    return name, os.path.abspath(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("programs", nargs="+", type=program_arg, metavar="[NAME=]PLUMMET")
    parser.add_argument("--runs", type=int, default=3,
                        help="no-key runs per program, scaling and size")
    parser.add_argument("--keys", type=int, default=100,
                        help="keys to send during pauses (0: no key runs)")
    parser.add_argument("--scales", default="sharp,nearest",
                        help="the --scale values to measure, comma-separated")
    parser.add_argument("--sizes", default=",".join(SIZES),
                        help="the sizes to measure, comma-separated, of: " + ", ".join(SIZES))
    parser.add_argument("--start", help="the time of day every run starts at, HH:MM:SS, or "
                        "random (default 09:10:00; random under Wine)")
    parser.add_argument("--json", help="also write every figure to this file")
    parser.add_argument("--wine", metavar="PREFIX", help="run plummet.exe under Wine in PREFIX")
    parser.add_argument("--window-manager", metavar="PROGRAM",
                        help="run this window manager (openbox) on every X server: without "
                        "one, nothing answers a full-screen request and SDL waits for it")
    args = parser.parse_args()
    wine = os.path.abspath(args.wine) if args.wine else None
    if wine:
        global clock_id
        clock_id = time.CLOCK_MONOTONIC_RAW
    start = args.start or ("random" if wine else "09:10:00")
    start = None if start == "random" else start
    scales = [s for s in args.scales.split(",") if s]
    sizes = {label: SIZES[label] for label in args.sizes.split(",") if label}
    variants = [(f"{name} {scale}" if len(args.programs) > 1 else scale, binary, scale)
                for name, binary in args.programs for scale in scales]

    results = {"machine": machine(), "load_before": os.getloadavg(), "start": start,
               "window_manager": args.window_manager,
               "sizes": {}, "wine": wine is not None}
    progress(f"measuring whole runs in the window: {args.runs} rounds without keys of "
             f"{len(variants)} variants in {len(sizes)} sizes"
             + (f", then runs with {args.keys} keys" if args.keys > 0 else ""))
    runs = {label: {name: [] for name, _, _ in variants} for label in sizes}
    with contextlib.ExitStack() as stack:
        servers = {}
        for desktop in {desktop for desktop, _ in sizes.values()}:
            servers[desktop] = stack.enter_context(Xvfb(*desktop, args.window_manager))
            if wine:  # Wine starts its services with the first window of a display
                timed_run(variants[0][1], servers[desktop].display,
                          f"{desktop[0]}x{desktop[1]} desktop, Wine's first run", wine=wine)
        for round_number in range(args.runs):
            for label, (desktop, options) in sizes.items():
                for name, binary, scale in variants:
                    runs[label][name].append(timed_run(
                        binary, servers[desktop].display,
                        f"round {round_number + 1} of {args.runs}, {label}, {name}", wine=wine,
                        options=[*options, "--scale", scale], start=start))
    for label, by_variant in runs.items():
        results["sizes"][label] = {}
        for name, variant_runs in by_variant.items():
            shown, handed = [], []
            for run in variant_runs:
                s, h = frame_periods_ms(run)
                shown += s
                handed += h
            results["sizes"][label][name] = {
                "runs": [cpu_figures(run) for run in variant_runs],
                "period_shown_ms": summary(shown),
                "period_handed_ms": summary(handed),
            }
    if args.keys > 0:
        results["keys"] = key_figures(variants[0], args.keys, wine)
    results["load_after"] = os.getloadavg()
    print_report(results)
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=2)


def key_figures(variant, keys, wine):
    """Runs of the first variant in the 640 x 480 window until that many keys were sent during
    pauses. An obstacle may end a run early: runs follow one another until enough were sent."""
    _, binary, scale = variant
    sent_to_queue, seen_to_queue, outside, lost = [], [], 0, 0
    with Xvfb(800, 600) as server:
        for attempt in range(10):
            if len(sent_to_queue) >= keys:
                break
            key_run = timed_run(binary, server.display,
                                f"key run {attempt + 1}, {len(sent_to_queue)} of {keys} "
                                "keys measured so far", keys=keys - len(sent_to_queue),
                                wine=wine, options=["--scale", scale])
            run_sent, run_seen, run_outside, run_lost = key_delays_ms(key_run)
            sent_to_queue += run_sent
            seen_to_queue += run_seen
            outside += run_outside
            lost += run_lost
    return {
        "sent_to_queue_ms": summary(sent_to_queue),
        "event_to_queue_ms": summary(seen_to_queue),
        "sent_outside_pauses": outside,
        "not_queued": lost,
    }


def print_report(results):
    print(f"machine: {results['machine']}")
    print("load average (1, 5, 15 min) before: " +
          " ".join(f"{v:.2f}" for v in results["load_before"]) + ", after: " +
          " ".join(f"{v:.2f}" for v in results["load_after"]))
    print("every run starts at " + (results["start"] or "the real time of day"))
    print("window manager: " + (results.get("window_manager") or "none"))
    for label, variants in results["sizes"].items():
        print(f"\n{label}:")
        print("| figure | " + " | ".join(variants) + " | target |")
        print("|---|" + "---|" * len(variants) + "---|")

        def row(name, target, pick):
            cells = [pick(variant) for variant in variants.values()]
            print(f"| {name} | " + " | ".join(cells) + f" | {target} |")

        def over_runs(key, fmt):
            return lambda v: " / ".join(fmt.format(r[key]) for r in v["runs"])

        def median_of(key, fmt):
            return lambda v: fmt.format(statistics.median(r[key] for r in v["runs"]))

        row("window path", "", lambda v: v["runs"][0]["path"])
        row("run length, s", "", over_runs("wall_s", "{:.1f}"))
        row("CPU of the whole process, % of a core", "", over_runs("cpu_percent", "{:.3f}"))
        row("  its median", "<= 0.35 at 640x480, <= 0.5 in full screen",
            median_of("cpu_percent", "{:.3f}"))
        row("  of which inside the display's calls, %", "", over_runs("display_cpu_percent",
                                                                      "{:.3f}"))
        row("CPU without the display's calls, % of a core", "", over_runs(
            "cpu_without_display_percent", "{:.3f}"))
        if results["wine"]:
            row("CPU of Wine's own processes (wineserver, ...), % of a core", "", over_runs(
                "wine_helpers_cpu_percent", "{:.2f}"))
        row("display call, wall ms per present", "", over_runs("display_wall_ms_per_present",
                                                               "{:.3f}"))
        for key, name in (("period_shown_ms", "frame period (shown)"),
                          ("period_handed_ms", "frame period (handed over)")):
            row(f"{name} median, ms", "50 +- 0.5", lambda v, k=key: f"{v[k]['median']:.3f}")
            row(f"{name} 99th percentile, ms", "50 +- 2", lambda v, k=key: f"{v[k]['p99']:.3f}")
            row(f"{name} worst, ms", "", lambda v, k=key: f"{v[k]['worst']:.3f}")
        row("first presented frame after start, ms", "<= 100", over_runs("first_present_ms",
                                                                          "{:.1f}"))
        row("peak memory (RSS), MB", "<= 40", over_runs("peak_rss_mb", "{:.1f}"))
    if "keys" not in results:
        return
    keys = results["keys"]
    sent, seen = keys["sent_to_queue_ms"], keys["event_to_queue_ms"]
    print(f"\nkeys ({sent['count']} sent during pauses, 640x480 window; "
          f"{keys['sent_outside_pauses']} sent while drawing left out, "
          f"{keys['not_queued']} not queued before the end):")
    if sent["count"] == 0:
        return
    print("| figure | median | 99th percentile | worst | target |")
    print("|---|---|---|---|---|")
    print(f"| key sent (XTEST) to key queue, ms | {sent['median']:.3f} | {sent['p99']:.3f} | "
          f"{sent['worst']:.3f} | median <= 2, worst <= 10 |")
    if seen["count"] == 0:
        return
    event = "the key message" if results["wine"] else "SDL's key event"
    print(f"| {event} to key queue, ms | {seen['median']:.3f} | {seen['p99']:.3f} | "
          f"{seen['worst']:.3f} | |")


if __name__ == "__main__":
    sys.exit(main())
