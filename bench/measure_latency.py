#!/usr/bin/env python3
"""Measures key-to-present latency in plummet's real window on a private Xvfb server: for
steering keys sent during the descent, the time from each key to the present of the first frame
that shows its effect, as median and 99th percentile.

Usage: bench/measure_latency.py PLUMMET [--keys N] [--json FILE] [--wine PREFIX]
Needs what bench/measure_window.py needs (Xvfb, xdotool, libX11, libXtst), whose helpers it uses.

The keys are the arrows, left and right by turns, so that the jumper moves 20 pixels each time
and never reaches a side; they are sent through the XTEST extension 100 to 200 ms apart, at
random moments of the 50 ms frame. The game reads one key a frame, after the frame's pause, and
draws what it did in the frame after. From the program's trace (PLUMMET_TRACE, bench/README.md):
- queued: the key-down reached the key queue (key_queued), in the wait it came in;
- read: the game read it after the pause it came in, or a later one when keys were waiting
  before it: the entries gone from the key queue between one wait's end and the next one's
  begin are the oldest, read then (the wait records carry the queue's entries);
- shown: the end of the present between those two waits, the first whose frame shows the key's
  effect (tests/window_core_tests.cpp checks this against the frames of the real game).
The sender stamps its clock just before each send (sent); the program's clock is the same
(CLOCK_MONOTONIC, under Wine CLOCK_MONOTONIC_RAW).
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time

import measure_window as window

FRAME_PERIOD_MS = 50
KEYS = ("Left", "Right")


def read_ordered_trace(path):
    """The trace's records in their order: (kind, [values])."""
    with open(path) as lines:
        return [(kind, [int(v) for v in values])
                for kind, *values in (line.split() for line in lines)]


def key_effects(records):
    """Per key-down that made an entry in the key queue, in the order queued: its queued time,
    the end of the wait after which the game read it, and the present that shows it, or None
    for a key still unread at the end. The wait lines come at each wait's end, so a wait's
    key_queued lines are those just before it."""
    effects = []
    unread = []        # indices into effects, oldest first
    in_wait = []       # (time, entries after it) since the last wait line
    entries_at_end = 0
    last_wait = None   # the last wait line's values
    between = None     # the present since it
    for kind, values in records:
        if kind == "present":
            between = values
        elif kind == "key_queued":
            in_wait.append(values)
        elif kind == "wait":
            begin_entries, end_entries = values[3], values[4]
            read = entries_at_end - begin_entries
            if read < 0 or (read > 0 and between is None):
                raise ValueError(f"a wait's entries the trace cannot account for: {values}")
            for _ in range(min(read, len(unread))):
                effect = effects[unread.pop(0)]
                effect["read_ns"] = last_wait[1]
                effect["present"] = between
                effect["next_wait"] = values
            entries = begin_entries
            for queued_ns, after in in_wait:
                if after > entries:
                    unread.append(len(effects))
                    effects.append({"queued_ns": queued_ns, "read_ns": None, "present": None,
                                    "next_wait": None})
                entries = after
            if entries != end_entries:
                raise ValueError(f"a wait's end with entries no key brought: {values}")
            entries_at_end = end_entries
            in_wait = []
            last_wait = values
            between = None
    return effects


def latencies(run):
    """The figures of one run's keys: those queued in the descent and shown in a descent frame
    (a frame followed by a pause of about 50 ms, not the crash or the landing)."""
    records = run["trace"]
    presents = [values for kind, values in records if kind == "present"]
    if len(presents) <= window.TITLE_PRESENTS:
        window.progress(f"    the run ended in its title act")
        return []
    descent_ns = presents[window.TITLE_PRESENTS][0]
    queued = [values for kind, values in records if kind == "key_queued"]
    seen = [values[0] for kind, values in records if kind == "key_seen"]
    by_queued = {e["queued_ns"]: e for e in key_effects(records)}
    figures = []
    left_out = {"before the descent": 0, "unread or made no entry": 0, "at the run's end": 0}
    for i, values in enumerate(queued):
        effect = by_queued.get(values[0])
        if values[0] < descent_ns:
            left_out["before the descent"] += 1
            continue
        if effect is None or effect["present"] is None:
            left_out["unread or made no entry"] += 1
            continue
        after = effect["next_wait"]
        if not 40e6 < after[2] - after[0] <= FRAME_PERIOD_MS * 1e6:
            left_out["at the run's end"] += 1  # the crash or the landing, not a descent frame
            continue
        shown_ns = effect["present"][1]
        figure = {"queued_to_read_ms": (effect["read_ns"] - values[0]) / 1e6,
                  "queued_to_shown_ms": (shown_ns - values[0]) / 1e6,
                  "present_ms": (effect["present"][1] - effect["present"][0]) / 1e6}
        if i < len(run["sent"]):
            figure["sent_to_queued_ms"] = (values[0] - run["sent"][i]) / 1e6
            figure["sent_to_shown_ms"] = (shown_ns - run["sent"][i]) / 1e6
        if i < len(seen):
            figure["event_to_shown_ms"] = (shown_ns - seen[i]) / 1e6
        figures.append(figure)
    window.progress(f"    {len(run['sent'])} sent, {len(queued)} queued, {len(figures)} measured; "
                    "left out: " + ", ".join(f"{n} {why}" for why, n in left_out.items()))
    return figures


def run_once(binary, display, keys, wine=None):
    """One whole run with up to that many steering keys during the descent."""
    with tempfile.TemporaryDirectory() as work:
        trace_path = os.path.join(work, "trace.txt")
        env = dict(os.environ, DISPLAY=display, PLUMMET_TRACE=trace_path, SDL_VIDEODRIVER="x11",
                   XDG_DATA_HOME=work)
        command = [window.WINE, wine, binary, "--once"] if wine else [binary, "--once"]
        child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        sender = window.KeySender(display)
        sender.focus(window.find_window(display))
        shown_ns = window.now_ns()
        # The title act lasts about 4.3 s from the window's first picture.
        time.sleep(5.0)
        sent = []
        while len(sent) < keys and not window.running_out(child.pid):
            sent.append(sender.press(KEYS[len(sent) % 2]))
            time.sleep(random.uniform(0.100, 0.200))
        sender.close()
        child.wait()
        stderr = child.stderr.read().decode(errors="replace")
        child.stderr.close()
        if child.returncode != 0:
            raise RuntimeError(f"plummet exited with {child.returncode}: {stderr}")
        records = read_ordered_trace(trace_path)
    return {"trace": records, "sent": sent, "window_ns": shown_ns}


def measure(binary, keys, wine=None):
    figures = []
    with window.Xvfb(800, 600) as server:
        if wine:  # Wine starts its services with the first window of a display
            window.progress("  Wine's first run ...")
            run_once(binary, server.display, 0, wine)
        for attempt in range(20):
            if len(figures) >= keys:
                break
            window.progress(f"  run {attempt + 1}: {len(figures)} of {keys} keys measured")
            figures += latencies(run_once(binary, server.display, keys - len(figures), wine))
    return figures[:keys]


def summarise(figures):
    names = ("sent_to_queued_ms", "queued_to_read_ms", "queued_to_shown_ms",
             "event_to_shown_ms", "sent_to_shown_ms", "present_ms")
    return {name: window.summary([f[name] for f in figures if name in f])
            for name in names if any(name in f for f in figures)}


def print_report(results):
    print(f"machine: {results['machine']}; load average before: {results['load_before']}, "
          f"after: {results['load_after']}")
    print(f"{results['front_end']}, 640x480 window; {results['keys']} steering keys during the "
          f"descent; frame period {FRAME_PERIOD_MS} ms")
    print("| from | to | median, ms | 99th percentile, ms | worst, ms | keys |")
    print("|---|---|---|---|---|---|")
    rows = (("sent_to_queued_ms", "key sent (XTEST)", "key queue"),
            ("queued_to_read_ms", "key queue", "the game's read"),
            ("queued_to_shown_ms", "key queue", "present showing it"),
            ("event_to_shown_ms", results["event"], "present showing it"),
            ("sent_to_shown_ms", "key sent (XTEST)", "present showing it"),
            ("present_ms", "that present's call", "its return"))
    for name, begin, end in rows:
        if name in results["figures"]:
            s = results["figures"][name]
            print(f"| {begin} | {end} | {s['median']:.2f} | {s['p99']:.2f} | {s['worst']:.2f} "
                  f"| {s['count']} |")


def load_average():
    return " ".join(f"{v:.2f}" for v in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("binary")
    parser.add_argument("--keys", type=int, default=200, help="steering keys to measure")
    parser.add_argument("--json", help="also write every figure to this file")
    parser.add_argument("--wine", metavar="PREFIX", help="run plummet.exe under Wine in PREFIX")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    wine = os.path.abspath(args.wine) if args.wine else None
    if wine:
        window.clock_id = time.CLOCK_MONOTONIC_RAW
    load_before = load_average()
    window.progress(f"measuring {args.keys} steering keys in the window"
                    + (" under Wine" if wine else ""))
    figures = measure(binary, args.keys, wine)
    results = {"machine": window.machine(), "load_before": load_before,
               "load_after": load_average(),
               "front_end": "Windows window under Wine" if wine else "Linux window (SDL)",
               "event": "the key message taken" if wine else "SDL's key event",
               "keys": len(figures), "figures": summarise(figures)}
    print_report(results)
    if args.json:
        with open(args.json, "w") as out:
            json.dump({**results, "per_key": figures}, out, indent=2)


if __name__ == "__main__":
    sys.exit(main())
