#!/usr/bin/env python3
"""Writes docs/PERFORMANCE.md (to stdout) from the results of bench/run.sh.

    python3 bench/report.py build-bench/results > docs/PERFORMANCE.md
"""
import datetime
import json
import os
import platform
import re
import subprocess
import sys

RESULTS = sys.argv[1] if len(sys.argv) > 1 else "build-bench/results"
BENCH = "build-bench/bench/talvik_bench"


def load_json(name):
    path = os.path.join(RESULTS, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def key_values(name):
    """Lines "label k=v k=v" (or "k=v ...") of a result file, by label."""
    path = os.path.join(RESULTS, name)
    if not os.path.exists(path):
        return {}
    out = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            label = "" if not words or "=" in words[0] else words.pop(0)
            out[label] = dict(w.split("=", 1) for w in words if "=" in w)
    return out


def aggregate(data, name, aggregate_name):
    for b in (data or {}).get("benchmarks", []):
        if b.get("run_name") == name and b.get("aggregate_name") == aggregate_name:
            return b
    return None


def single(data, name):
    for b in (data or {}).get("benchmarks", []):
        if b.get("name") == name:
            return b
    return None


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def compiler():
    try:
        return subprocess.run(["c++", "--version"], capture_output=True, text=True,
                              check=True).stdout.splitlines()[0]
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def fmt_rate(x):
    return f"{x:,.0f}"


def main():
    decode = load_json("decode.json")
    ports = load_json("ports.json")
    gpsdecode = key_values("gpsdecode.txt").get("", {})
    startup = key_values("startup.txt")
    when = datetime.datetime.fromtimestamp(
        os.path.getmtime(os.path.join(RESULTS, "decode.json")) if decode else 0,
        datetime.timezone.utc)
    load = decode["context"].get("load_avg", []) if decode else []

    p = print
    p("# Performance")
    p()
    p("Every figure below comes from one run of `bench/run.sh` (at `nice -n 19`, one")
    p("benchmark after the other), which rewrites this file. Each figure names the")
    p("command that reproduces it alone, from the project root after `bench/run.sh`")
    p("has built `build-bench/` (Release).")
    p()
    p("| Machine | |")
    p("|---|---|")
    p(f"| Date (UTC) | {when:%Y-%m-%d %H:%M} |")
    p(f"| CPU | {cpu_model()} |")
    p(f"| `nproc` | {os.cpu_count() if not hasattr(os, 'sched_getaffinity') else len(os.sched_getaffinity(0))} |")
    p(f"| Kernel | {platform.system()} {platform.release()} |")
    p(f"| Compiler | {compiler()} |")
    if load:
        p(f"| Load average at the start | {', '.join(f'{x:.2f}' for x in load)} |")
    p()
    p("The machine is shared: rates are per CPU second (user + system), which")
    p("other work disturbs less than elapsed time.")
    p()

    p("## NMEA decoding on the receiver captures")
    p()
    p("Input: every line of the receiver captures (`../shared/data/nmea/*.log`,")
    p("`*.txt`) with a right checksum and one of the tags `$GPGGA`, `$GPGSA`,")
    p("`$GPGSV`, `$GPRMC`: the sentences the reader hands over.")
    p("`build-bench/bench/talvik_bench_sentences` prints them.")
    p()
    med = aggregate(decode, "BM_DecodeCaptures", "median")
    cv = aggregate(decode, "BM_DecodeCaptures", "cv")
    ours = None
    p("| Figure | Value | Command |")
    p("|---|---|---|")
    if med:
        ours = med["items_per_second"]
        p(f"| Sentences in the input | {med['sentences']:,.0f} | |")
        cv_text = f", spread (cv) {cv['items_per_second'] * 100:.1f} %" if cv else ""
        p(f"| Decoding, ours: sentences per CPU second (median of 5{cv_text}) | "
          f"{fmt_rate(ours)} | `nice -n 19 {BENCH} --benchmark_filter=BM_DecodeCaptures "
          f"--benchmark_repetitions=5` |")
    else:
        p("| Decoding, ours | not measured (no captures?) | |")
    frame = aggregate(decode, "BM_FrameAndDecodeCaptures", "median")
    if frame:
        p(f"| Framing + decoding, ours: sentences per CPU second (median of 5) | "
          f"{fmt_rate(frame['items_per_second'])} | `nice -n 19 {BENCH} "
          f"--benchmark_filter=BM_FrameAndDecodeCaptures --benchmark_repetitions=5` |")
    else:
        p("| Framing + decoding, ours | not measured yet (see below) | |")
    gd = float(gpsdecode["gpsdecode_sentences_per_s"]) if gpsdecode else None
    if gd:
        p(f"| gpsdecode (gpsd 3.22): framing + checksum + decoding + JSON output, "
          f"sentences per CPU second (median of 5 runs over the input read 20 times, "
          f"{int(gpsdecode['gpsdecode_sentences']):,} sentences) | {fmt_rate(gd)} | "
          f"`bench/gpsdecode.sh build-bench/results/sentences.nmea 20 5` |")
    else:
        p("| gpsdecode | not measured (package gpsd-clients missing) | |")
    if gd and (frame or ours):
        mine = frame["items_per_second"] if frame else ours
        what = "framing + decoding" if frame else "decoding only"
        p(f"| Ratio ours ({what}) / gpsdecode | {mine / gd:.1f} × | the two above |")
    p()
    if not frame:
        p("Until the framing is measured the ratio sets our decoding alone against")
        p("gpsdecode's whole path (framing, checksum, decoding of more fields, JSON")
        p("output): it flatters us and says only that decoding is not our bottleneck.")
        p()

    p("## Port listing on 256 serial devices")
    p()
    p("A private sysfs tree (test fixture) with COM1 to COM256 all taken: 32 each of")
    p("ttyS, ttyUSB, ttyACM, ttyAMA and rfcomm, and 96 of a family without fixed")
    p("numbers. One listing per iteration; percentiles of single listings.")
    p()
    p("| Listing | p50 | p99 | Listings timed | Command |")
    p("|---|---|---|---|---|")
    for arg, what in (("0", "without the open check (as the GPS page lists)"),
                      ("1", "with the open check of every port (no device node: every check fails, nothing listed)")):
        b = single(ports, f"BM_ListerComPort256/tester_libre:{arg}")
        if b:
            p(f"| {what} | {b['p50_ms']:.2f} ms | {b['p99_ms']:.2f} ms | {b['iterations']} | "
              f"`nice -n 19 {BENCH} --benchmark_filter='ListerComPort256/tester_libre:{arg}' "
              f"--benchmark_min_time=2` |")
        else:
            p(f"| {what} | not measured | | | |")
    p()

    p("## Start-up and peak memory")
    p()
    p("From exec to the mapping of the program's window on a virtual X server")
    p("(Xvfb, no window manager), and the peak resident memory of the process")
    p("ended 1 s after its window appeared; 20 runs each, the programs in turn,")
    p("after one uncounted run each. The yardstick is a minimal Qt Widgets window")
    p("of the program's size, 279 × 216 (`bench/minimal_window/`).")
    p()
    cmd = ("nice -n 19 bench/startup.sh 20 minimal build-bench/bench/talvik_minimal_window "
           "\" Minimal window\"")
    if "talvik" in startup:
        cmd += " talvik build-bench/app/Talvik_Time \" Talvik Time\""
    if startup:
        p("| Program | Start-up p50 | p90 | Peak RSS p50 |")
        p("|---|---|---|---|")
        for label, v in startup.items():
            p(f"| {label} | {float(v['shown_ms_p50']):.1f} ms | {float(v['shown_ms_p90']):.1f} ms | "
              f"{int(v['max_rss_kb_p50']):,} kB |")
        if "minimal" in startup and "talvik" in startup:
            m, t = startup["minimal"], startup["talvik"]
            p(f"| Ratio Talvik Time / minimal | "
              f"{float(t['shown_ms_p50']) / float(m['shown_ms_p50']):.2f} × | | "
              f"{int(t['max_rss_kb_p50']) / int(m['max_rss_kb_p50']):.2f} × |")
        else:
            p("| Talvik Time | not measured yet: the window does not exist yet | | |")
        p()
        p(f"Command: `{cmd}`.")
    else:
        p("Not measured (Qt 6 Widgets, libx11-dev or xvfb missing).")
    p()

    p("## Not measured yet")
    p()
    p("These figures need parts that are still being written; `bench/README.md`")
    p("says what each needs and where it plugs in.")
    p()
    p("- Framing + decoding throughput, and its ratio to gpsdecode.")
    p("- Reader cost: a capture streamed at 4800 baud pace through a pseudo-terminal")
    p("  for 60 s; CPU seconds of our link against gpsd (`gpsd -N -n -b`) reading the")
    p("  same stream (ratio; target: ours at most gpsd's).")
    p("- GPS setting latency: from the GGA's last byte written to the write on the")
    p("  fake clock, p50 / p99 over 1 000 settings (target: p99 under 10 ms).")
    p("- SNTP against chrony (`-x`) on a loopback address at port 123: time for both")
    p("  exchanges, error of the clock set on a fake clock 3.7 s off, and our offset")
    p("  beside `ntpdig`'s (query only) against the same server (target: within 1 ms).")
    p("- Start-up and peak memory of Talvik Time against the minimal window (target:")
    p("  within 1.3 ×): measured by the same run once the window is in the tree.")


main()
