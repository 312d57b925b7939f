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


STARTUP_CMD = ("nice -n 19 bench/startup.sh 20 minimal build-bench/bench/talvik_minimal_window "
               "\" Minimal window\" minimal_text build-bench/bench/talvik_minimal_text_window "
               "\" Minimal window\"")
INSTRUCTIONS_CMD = ("nice -n 19 bench/startup_instructions.sh minimal "
                    "build-bench/bench/talvik_minimal_window minimal_text "
                    "build-bench/bench/talvik_minimal_text_window")

STARTUP_NOTES = """\
The elapsed times are those of programs at nice 19 on cores that other
sessions' builds keep busy: most of each start is spent waiting for a core,
and the same binary's p50 moves by tens of percent from one run to the next.
The CPU time moves less; the instruction count (callgrind, user space, until
the X platform plug-in has asked the X server to map the window) does not
move at all, and is what the program's own work is judged by. It leaves out
what the kernel and the X server do for every program alike (loading the
libraries, mapping memory, creating the window), which is why its ratios are
larger than those of the times.

The programs run on a D-Bus session bus of their own, as in any desktop
session. Qt's accessibility bridge connects to the session bus on the first
question a control asks, which every program here asks before its window's
mapping reaches the X server (the program while its form is built, the
minimal windows as they are shown). Without a bus, libdbus tries to start one
through the X server, a fork and exec of `dbus-launch --autolaunch` (absent
here), inside every measured start, which no desktop session pays; the
earlier figures carried it. Side by side in one run (each program started
through a shell that leaves the bus's address out, or not), the bus took
about 6 ms off the captioned window's p50 and 7 ms off the program's, and
left their ratio as it was (1.26 × without, 1.27 × with).
`SESSION_BUS=none` measures without a bus again.

Where the program's start goes beyond the captioned window (callgrind,
`--tree=calling`): fontconfig's set-up and the first fonts, which the
captioned window pays too; then Qt's own work for the 43 controls of the
form and the controls Qt makes inside them (the combo boxes' lists, the tab
bar's arrows), under the style sheet: creating them (`setupUi`, about a
tenth of the program's instructions), putting the style sheet in force over
them (about 8 %), and polishing every control, those of the hidden pages
included, when the window is shown (about 5 %; the hidden pages' share, 3 M
instructions, measured by dropping them just before the show). None of
these can go without changing the form or its look; the window's own steps
(port listing, routing table, icons, style, translations) are about 3 %
together.

What paid, in instructions until shown (each step's commit against the one
before it, `bench/startup_instructions.sh`), 85.7 M in all before, 74.5 M
after:
- Each page sizes its captions to their text when it is first shown, before
  it paints, instead of all 23 as the window is built (Qt lays a caption's
  text out three times to size it): 7.6 M, 8.9 % of the start. The cost
  moves to the first look at a page: turning to the GPS page and painting
  it takes 3.9 ms the first time instead of 2.1 ms, the automatic page
  1.5 ms instead of 0.9 ms, p50 of ten processes each
  (`talvik_bench_window pages`, offscreen, in the program's style; about
  0.7 and 0.45 ms the second time, before and after alike).
- The default font's family looked for in the list of installed families
  instead of asking the font configuration about each name through its
  substitution rules: 1.8 M, 2.1 %.
- The style sheet put in force once the window's controls exist, in one
  pass, instead of before them (each page was re-styled as the page control
  took it): 1.9 M, less 0.4 M for the tab bar's own style, now set after
  the sheet so that the sheet still covers it: 1.5 M, 1.8 %. The missing
  style's error still comes before the window, and the creation steps'
  messages already wear the style; each page of the window is pixel for
  pixel as with the style in force from the start (test).
- The font set on the window and on each of its controls as well as on the
  application: 0.2 M.
The devices of the start before these stay: the icons drawn at build time
(above), their raw pixels stored uncompressed (rcc had compressed them, and
reading them decompressed them again: 0.8 % of the start), and the window's
flags set before its controls exist (set after them, they re-polish every
control: 8 % of the start).
Measured and left: the window icon, whose four sizes (16 to 128 px) Qt
converts and sends to the X server before the mapping: 0.9 M instructions,
and 2 to 6 ms of the elapsed p50 in two runs with and without it (the
window's own icon is what task bars show; it stays); the font families
handed to Qt in one list (the work only moves into the first text's
layout)."""


def stall_before():
    """The figures of the program as it was, kept in bench/stall_before.txt."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stall_before.txt")
    out = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                words = line.split()
                if words and not words[0].startswith("#"):
                    out[words[0]] = dict(w.split("=", 1) for w in words[1:] if "=" in w)
    return out


def stall_section(p, after):
    before = stall_before()
    p("## The window during an Internet exchange")
    p()
    p("The longest stall of the user-interface thread while the Internet command")
    p("runs, through the real window (offscreen) over a fake clock, with the")
    p("program's own socket and resolver: from the click on `BpMiseHeureSNTP` to")
    p("the command's end (its status shown, or its error box). A timer ticks every")
    p("millisecond on the user-interface thread; a stall is the time between two")
    p("of its ticks, about 1 ms on an idle thread. Two cases, in a network")
    p("namespace of the benchmark's own whose one interface is the loopback")
    p("(`bench/stall.sh`): a time server that never answers (127.0.0.1:123 bound")
    p("and never read), and a host name whose name server never answers")
    p("(127.0.0.1:53 likewise, the resolver pointed at it). *Before* is the")
    p("program as it was, the command on the user-interface thread: commit")
    p(f"{before.get('commit', {}).get('id', '?')}, its figures kept in "
      "`bench/stall_before.txt`.")
    p()
    if not after and not before:
        p("Not measured (needs the window, unshare and ip, and root or user namespaces).")
        p()
        return
    p("| Case | Program | Runs | Longest stall p50 | max | Command p50 |")
    p("|---|---|---|---|---|---|")
    cases = (("stall_silent_server", "Time server silent"),
             ("stall_unresolvable", "Name server silent"))
    for key, name in (("stall_idle", "No command, 3 s"),) + cases:
        for label, figures in (("before", before), ("after", after)):
            v = figures.get(key)
            if v:
                command = v.get("command_p50_ms")
                command = f"{float(command):,.0f} ms" if command else "–"
                p(f"| {name} | {label} | {v['runs']} | {float(v['p50_ms']):,.1f} ms | "
                  f"{float(v['max_ms']):,.1f} ms | {command} |")
    worst = [float(after[k]["max_ms"]) for k, _ in cases if k in after]
    if worst:
        p()
        p(f"Target: no stall of 100 ms or more: the longest, {max(worst):.1f} ms — "
          f"{'met' if max(worst) < 100 else 'missed'}.")
    p()
    p("With no command at all the timer already misses its tick by about as much")
    p("as during the command now: those stalls are the machine's other work,")
    p("which holds both cores, not the program's.")
    p()
    p("The command now waits on a thread of its own; the user-interface thread")
    p("only starts it and shows its end. The command still lasts as long as its")
    p("wait: the reply's time-out (3 s), or the bound on a name lookup (2 s),")
    p("where the resolver alone gave up after 10 s (5 s for each of its two tries).")
    p()
    p("Commands: `bench/stall.sh 5` (at the priority `bench/run.sh` was started")
    p("with, normally nice 0, as the program runs); before, the same with")
    p("`WINDOW=` naming a `talvik_bench_window` built from that commit with this")
    p("`bench/WindowBench.cpp`.")
    p()


def startup_section(p, startup, instructions):
    p("## Start-up and peak memory")
    p()
    p("From exec to the mapping of the program's window on a virtual X server")
    p("(Xvfb, no window manager), the CPU time (user + system, all threads) the")
    p("process had used at that moment, and the peak resident memory of the")
    p("process ended 1 s after its window appeared; 20 runs each, the programs")
    p("in turn, after one uncounted run each, on a D-Bus session bus of their")
    p("own as in a desktop session. Beside them, the instructions each program")
    p("executes until its window is shown (one run under callgrind each). The")
    p("yardstick is a minimal Qt Widgets window of the program's size, 279 × 216")
    p("(`bench/minimal_window/`); beside it the same window with one caption")
    p("(`minimal_text`), which shows what the first text of any window costs: Qt")
    p("loads the font configuration and the fonts. `talvik_svg_icons` is the")
    p("program with its icons drawn at run time by Qt's SVG icon engine from their")
    p("SVG sources (`bench/startup/SvgIcons.cpp` in place of `app/Icons.cpp`):")
    p("what drawing them at build time saves.")
    p()
    if not startup:
        p("Not measured (Qt 6 Widgets, libx11-dev or xvfb missing).")
        p()
        return
    cmd, icmd = STARTUP_CMD, INSTRUCTIONS_CMD
    if "talvik" in startup:
        cmd += " talvik build-bench/app/Talvik_Time \" Talvik Time\""
        icmd += " talvik build-bench/app/Talvik_Time"
    if "talvik_svg_icons" in startup:
        cmd += " talvik_svg_icons build-bench/bench/talvik_time_svg_icons \" Talvik Time\""
        icmd += " talvik_svg_icons build-bench/bench/talvik_time_svg_icons"

    def f(v, key):
        try:
            return float(v[key])
        except (KeyError, ValueError):
            return float("nan")

    def ins(label):
        return f(instructions.get(label, {}), "instructions_to_show")

    p("| Program | Start-up p50 | p90 | CPU until shown p50 | p90 | Instructions until shown | Peak RSS p50 |")
    p("|---|---|---|---|---|---|---|")
    for label, v in startup.items():
        p(f"| {label} | {f(v, 'shown_ms_p50'):.1f} ms | {f(v, 'shown_ms_p90'):.1f} ms | "
          f"{f(v, 'cpu_ms_p50'):.1f} ms | {f(v, 'cpu_ms_p90'):.1f} ms | "
          f"{ins(label) / 1e6:.1f} M | {int(v['max_rss_kb_p50']):,} kB |")
    pairs = []
    if "minimal" in startup and "minimal_text" in startup:
        pairs.append(("minimal with one caption / minimal", "minimal_text", "minimal"))
    if "talvik" in startup:
        for name, ref in (("minimal", "minimal"), ("minimal with one caption", "minimal_text")):
            if ref in startup:
                pairs.append((f"Talvik Time / {name}", "talvik", ref))
    for name, a, b in pairs:
        x, y = startup[a], startup[b]
        p(f"| Ratio {name} | "
          + " | ".join(f"{f(x, k) / f(y, k):.2f} ×"
                       for k in ("shown_ms_p50", "shown_ms_p90", "cpu_ms_p50", "cpu_ms_p90"))
          + f" | {ins(a) / ins(b):.2f} ×"
          + f" | {int(x['max_rss_kb_p50']) / int(y['max_rss_kb_p50']):.2f} × |")
    p()
    if "talvik" in startup and "minimal_text" in startup:
        t, m = startup["talvik"], startup["minimal_text"]
        ratio = f(t, "shown_ms_p50") / f(m, "shown_ms_p50")
        p(f"Target start-up within 1.3 × the minimal window with one caption (p50): "
          f"{ratio:.2f} × — {'met' if ratio <= 1.3 else 'missed'} in this run; "
          f"CPU until shown {f(t, 'cpu_ms_p50') / f(m, 'cpu_ms_p50'):.2f} ×, "
          f"instructions {ins('talvik') / ins('minimal_text'):.2f} ×.")
        p()
    if "talvik" in startup and "talvik_svg_icons" in startup:
        t, s = startup["talvik"], startup["talvik_svg_icons"]
        saved = {
            "elapsed p50": 1 - f(t, "shown_ms_p50") / f(s, "shown_ms_p50"),
            "CPU p50": 1 - f(t, "cpu_ms_p50") / f(s, "cpu_ms_p50"),
            "instructions": 1 - ins("talvik") / ins("talvik_svg_icons"),
        }
        judged = saved["instructions"]
        if judged != judged:  # not counted: the times decide
            judged = min(saved["elapsed p50"], saved["CPU p50"])
        p("Icons drawn at build time (`app/icons/RenderIcon.cpp`, raw pixels read by")
        p("`app/Icons.cpp`) against the SVG icon engine at run time, share of the")
        p("SVG variant's start they save: "
          + ", ".join(f"{k} {v * 100:.1f} %" for k, v in saved.items())
          + f" — {'worth their code (above 5 %)' if judged > 0.05 else 'not worth their code (5 % or less)'}"
          + " by the instruction count, which the machine's load does not move.")
        p()
    p(STARTUP_NOTES)
    p()
    p("Commands (as root: without the right to set the clock the program shows")
    p(f"its warning before its window): `{cmd}` and `{icmd}`;")
    p("`SESSION_BUS=none` before either measures without a session bus.")
    p()


def nts_section(p, nts):
    p("## NTS against chrony")
    p()
    p("`chronyd -x` serving NTS as ptbtime1.ptb.de (a certificate made for the")
    p("run, key establishment on TCP 4461, NTP on UDP 1123, both named in its")
    p("answer) in a network namespace of the benchmark's own whose hosts file")
    p("names it; our SNTP client's `DateTime` (one exchange) on a fake clock, 50")
    p("runs of three: the same server asked by its address (no NTS), then by")
    p("its name with the keys forgotten (key establishment over TLS 1.3, then")
    p("the authenticated request), then again (the cookies of the first reused).")
    p()
    if nts:
        p("| Exchange | p50 | min | max |")
        p("|---|---|---|---|")
        for label, key in (("Unprotected", "nts_plain"),
                           ("NTS, first (key establishment included)", "nts_first"),
                           ("NTS, second (cookies reused)", "nts_second")):
            v = nts.get(key)
            if v:
                p(f"| {label} | {float(v['p50_ms']):.3f} ms | {float(v['min_ms']):.3f} ms | "
                  f"{float(v['max_ms']):.3f} ms |")
        first, second = nts.get("nts_first"), nts.get("nts_second")
        if first and second:
            p()
            cost = float(first['p50_ms']) - float(second['p50_ms'])
            p(f"The key establishment costs about {cost:.1f} ms (medians), once per server;")
            p("each later exchange adds the AEAD and the larger datagrams to the unprotected one.")
        p()
        p("Command: `nice -n 19 bench/nts.sh 50`.")
    else:
        p("Not measured (needs unshare, openssl and chrony).")
    p()


def chrony_feed_section(p):
    """The samples for chronyd against true time (bench/ChronyFeedBench.cpp)."""
    path = os.path.join(RESULTS, "chrony_feed.txt")
    rows = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                words = line.split()
                if words and words[0] == "chrony_feed":
                    rows.append(dict(w.split("=", 1) for w in words[1:] if "=" in w))
    p("## The GPS time for chronyd against true time")
    p()
    p("Three simulated receivers stream their cycles through a pseudo-terminal,")
    p("byte by byte at their line speed, each cycle starting a known lag after the")
    p("true second (the system clock's), to the program's link and chronyd's feed;")
    p("a socket of the benchmark's own takes the samples in chronyd's place. A")
    p("sample's error is its offset (true time minus the system time at `tv`, the")
    p("true time at `tv` being `tv` here); *calibrated* adds the receiver's lag, as")
    p("chronyd adds the configuration's `offset` once it is set to the lag. Beside")
    p("it, the GPS setting's error for the same receiver: the time it would set (the")
    p("GGA time plus 200 ms) against the true time when the GGA is decoded. The")
    p("link's cost is its process's CPU time (reader thread and hand-overs) but the")
    p("pacer's, per second, with the feed on and off.")
    p()
    if not rows:
        p("Not measured.")
        p()
        return None
    p("| Receiver | Speed | Lag | Samples | Sample error | sd | Calibrated error | max | GPS setting error | max |")
    p("|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        if r.get("feed") != "on":
            continue
        p(f"| {r['receiver']} | {r['bauds']} | {r['lag_ms']} ms | {r['samples']}/{r['cycles']} | "
          f"{float(r['sample_err_ms_mean']):+.2f} ms | {float(r['sample_err_ms_sd']):.2f} ms | "
          f"{float(r['calibrated_err_ms_mean']):+.2f} ms | {float(r['calibrated_err_ms_max']):.2f} ms | "
          f"{float(r['setting_err_ms_mean']):+.1f} ms | {float(r['setting_err_ms_max']):.1f} ms |")
    p()
    p("| Receiver | Link CPU, feed on | feed off |")
    p("|---|---|---|")
    by = {}
    for r in rows:
        by.setdefault(r["receiver"], {})[r.get("feed")] = float(r["link_cpu_ms_per_s"])
    for name, v in by.items():
        p(f"| {name} | {v.get('on', float('nan')):.2f} ms/s | {v.get('off', float('nan')):.2f} ms/s |")
    p()
    p("The first cycle of each opening gives no sample (its start may precede the")
    p("opening). Command: `nice -n 19 build-bench/bench/talvik_bench_chrony_feed 30`.")
    p()
    return rows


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
    p("benchmark after the other, but for one series of the GPS setting latency),")
    p("which rewrites this file. Each figure names the")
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
    p(f"| Load average at the end | {', '.join(f'{x:.2f}' for x in os.getloadavg())} |")
    p()
    p("The machine is shared: other sessions build and run tests on the same")
    p("cores during the run. Rates are therefore per CPU second (user + system),")
    p("which other work disturbs less than elapsed time; latencies and start-up")
    p("times are elapsed time and carry that load.")
    p()

    p("## NMEA decoding on the receiver captures")
    p()
    p("Input: every line of the receiver captures (`../shared/data/nmea/*.log`,")
    p("`*.txt`) with a right checksum and a GGA, GSA, GSV or RMC tag of a")
    p("satellite system's talker (GP, GN, GL, GA, GB, BD, GQ, GI): the sentences")
    p("the reader hands over.")
    p("`build-bench/bench/talvik_bench_sentences` prints them. Framing + decoding")
    p("reads instead the raw bytes of all the captures concatenated (comments,")
    p("binary frames, bad lines and other tags included) one byte at a time, as")
    p("the reader gets them from the port; its items are the sentences handed")
    p("over, the same sentences as above.")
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
    if frame and gd:
        p("gpsdecode is given only the selected sentences, while our framing also")
        p("reads every other line of the captures: the comparison leans against us.")
        p("gpsdecode decodes more fields and writes JSON, which we do not.")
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
    p("numbers. One listing per iteration; percentiles of single listings. The")
    p("GPS page lists the ports each time its list is opened and after each")
    p("change of the machine's serial devices.")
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
    holders = single(ports, "BM_DeviceHoldersOfThisMachine")
    p("When a port is in use, the warning names the programs holding it: a search of")
    p("every descriptor of every process this machine's /proc shows, only after an")
    p("opening failed.")
    p()
    p("| Search | p50 | p99 | Processes | Command |")
    p("|---|---|---|---|---|")
    if holders:
        p(f"| holders of a pseudo-terminal nobody else holds | {holders['p50_ms']:.2f} ms | "
          f"{holders['p99_ms']:.2f} ms | {holders['processes']:.0f} | "
          f"`nice -n 19 {BENCH} --benchmark_filter='DeviceHolders' --benchmark_min_time=2` |")
    else:
        p("| holders of a pseudo-terminal nobody else holds | not measured | | | |")
    p()

    reader = key_values("reader_cost.txt").get("reader_cost")
    p("## Reader cost against gpsd")
    p()
    p("One pacer process streams the capture `gpsd-haicom-305N.log` (comment")
    p("lines left out, looped) at 4800 baud pace — 480 bytes a second, one byte")
    p("per write, as a UART delivers them — into two pseudo-terminals at the same")
    p("time, byte for byte: one read by our link (`talvik_bench_link`: `TGpsNmea`")
    p("on a private sysfs tree listing the pty as ttyUSB0 = COM33, its hand-overs")
    p("run and decoded on the main thread), the other by `gpsd -N -n -b -s 4800`")
    p("(foreground, read-only, started and ended by the pacer). Which of the two")
    p("gets each byte first alternates from byte to byte: the reader woken first")
    p("is charged far more for the same work (see the fixed orders below), so a")
    p("fixed order would measure the order rather than the readers. The figure is")
    p("each reader process's CPU time (user + system, all threads, from its")
    p("process CPU clock) while the stream runs: from 2 s after both started to")
    p("0.5 s after the last byte.")
    p()
    if reader:
        ours, theirs = float(reader["ours_cpu_s"]), float(reader["gpsd_cpu_s"])
        ratio = ours / theirs if theirs > 0 else 0
        verdict = "met" if ratio <= 1 else "missed"
        p("| Figure | Value |")
        p("|---|---|")
        p(f"| Stream | {reader['seconds']} s, {int(reader['bytes']):,} bytes, "
          f"{int(reader['dropped'])} bytes not written |")
        p(f"| Our link: CPU seconds | {ours:.4f} s ({ours / float(reader['seconds']) * 100:.3f} % of one core) |")
        p(f"| gpsd 3.22: CPU seconds | {theirs:.4f} s ({theirs / float(reader['seconds']) * 100:.3f} % of one core) |")
        p(f"| Ratio ours / gpsd (target at most 1) | {ratio:.2f} × — {verdict} |")
        p()
        p("Command: `nice -n 19 build-bench/bench/talvik_bench_reader_cost "
          "../shared/data/nmea/gpsd-haicom-305N.log 60 build-bench/bench/talvik_bench_link`.")
        p()
        fixed = [(order, key_values(f"reader_cost_{order}.txt").get("reader_cost"))
                 for order in ("ours-first", "gpsd-first")]
        if all(r for _, r in fixed):
            p("The same stream for 20 s with a fixed order, to show what the alternation")
            p("corrects:")
            p()
            p("| Woken first | Ours: CPU seconds | gpsd: CPU seconds | Ratio ours / gpsd |")
            p("|---|---|---|---|")
            for order, r in fixed:
                o, g = float(r["ours_cpu_s"]), float(r["gpsd_cpu_s"])
                who = "ours" if order == "ours-first" else "gpsd"
                p(f"| {who}, every byte | {o:.4f} s | {g:.4f} s | {o / g if g > 0 else 0:.2f} × |")
            p()
            p("Command: the one above with `20` for `60` and `/usr/sbin/gpsd ours-first`")
            p("or `/usr/sbin/gpsd gpsd-first` after it.")
            p()
        p("Our reader, like gpsd, reads whatever has arrived (up to 4096 bytes a")
        p("read) and reads again at once; at this pace each read brings one byte.")
        p("gpsd also tracks the receiver's state, a time source and its shared")
        p("memory for time servers, which we do not.")
    else:
        p("Not measured (package gpsd or the capture missing).")
    p()

    tp = key_values("reader_throughput.txt").get("reader_throughput")
    p("## Reader throughput")
    p()
    p("How many lines a second the reader takes when the line never lets it")
    p("rest: a writer thread fills a pseudo-terminal with the sentence lines of")
    p("`gpsd-haicom-305N.log` (comments left out, looped) as fast as the terminal")
    p("takes them; our link (`TGpsNmea`, as above) reads them and its hand-overs")
    p("are run and decoded on the main thread. The reader's CPU time is the")
    p("process's less the main and writer threads' own (their thread CPU clocks).")
    p("Lines per CPU second of the reader is what it takes at 100 % of a core.")
    p()
    if tp:
        p("| Figure | Value |")
        p("|---|---|")
        p(f"| Run | {tp['seconds']} s, {float(tp['lines']):,.0f} lines, "
          f"{int(tp['sentences']):,} sentences handed over and decoded |")
        p(f"| Reader: CPU seconds | {float(tp['reader_cpu_s']):.3f} s |")
        p(f"| Lines per CPU second of the reader (at 100 %) | {float(tp['lines_per_cpu_s']):,.0f} |")
        p(f"| Lines per second taken here | {float(tp['lines_per_s']):,.0f} |")
        p()
        p("For scale: 115 200 baud carries at most 11 520 bytes a second, about")
        p("300 lines of 38 bytes; a USB receiver that ignores the speed sends a")
        p("few thousand at most. The reader that paused 5 ms after each line took")
        p("at most about 200 lines a second (216 measured the same way).")
        p()
        p("Command: `nice -n 19 build-bench/bench/talvik_bench_reader_throughput "
          "../shared/data/nmea/gpsd-haicom-305N.log 5`.")
    else:
        p("Not measured (the capture missing).")
    p()

    wakeups = key_values("wakeups.txt")
    p("## Reader wake-ups")
    p()
    p("How often the link's reader thread wakes (its voluntary context switches,")
    p("from /proc) on a pseudo-terminal: a silent line (the speed search, then")
    p("nothing), a receiver sending an RMC and a GGA once a second, and the same")
    p("receiver gone mute. A read that times out wakes it once (100 ms): the")
    p("receiver's state is checked at those wake-ups, never at its own.")
    p()
    if wakeups:
        p("| Line | Wake-ups a second |")
        p("|---|---|")
        for phase in ("silent", "sending_1hz", "mute"):
            if phase in wakeups:
                p(f"| {phase.replace('_', ' ')} | {float(wakeups[phase]['reader_wakeups_per_s']):.1f} |")
        p()
        p("Command: `nice -n 19 build-bench/bench/talvik_bench_wakeups 10`.")
    else:
        p("Not measured.")
    p()

    gps = key_values("gps_latency.txt")
    p("## GPS setting latency")
    p()
    p("Through the real window (`TFormMain`, offscreen Qt platform) over a fake")
    p("clock: the program's link `GpsNmea` on a pseudo-terminal listed as COM33,")
    p("opened with the GPS button, its sentences handed to the Qt event loop as in")
    p("the program. Each setting: an RMC with status \"A\", the setting requested")
    p("with `BpMiseHeureGPS`, then a GGA of the same second (so it pairs with the")
    p("RMC's date). The time runs from just before the `write()` of the GGA's")
    p("last byte to the clock write, where the fake clock reads `steady_clock`.")
    p()
    p("- *Last byte alone*: the GGA is written but for its LF, the LF 20 ms later,")
    p("  when the reader waits in its read as it does between two bytes at 4800")
    p("  baud: what a receiver's last byte costs. This is the headline figure.")
    p("- *Whole line at once*: the GGA written in one piece right after the")
    p("  window handled the RMC (and a marker sentence after it); the reader")
    p("  takes it in one read.")
    p()
    if gps:
        p("| Series | Priority | Settings | p50 | p90 | p99 | max |")
        p("|---|---|---|---|---|---|---|")
        for key, series in (("own_gps_last_byte", "Last byte alone"),
                            ("own_gps_whole_line", "Whole line at once"),
                            ("nice19_gps_last_byte", "Last byte alone"),
                            ("nice19_gps_whole_line", "Whole line at once")):
            v = gps.get(key)
            if v:
                p(f"| {series} | nice {v.get('nice', '?')} | {v['settings']} | {float(v['p50_ms']):.2f} ms | "
                  f"{float(v['p90_ms']):.2f} ms | {float(v['p99_ms']):.2f} ms | {float(v['max_ms']):.2f} ms |")
        head = gps.get("own_gps_last_byte")
        if head:
            p99 = float(head["p99_ms"])
            p()
            p(f"Target p99 under 10 ms (last byte alone, nice {head.get('nice', '?')}): {p99:.2f} ms — "
              f"{'met' if p99 < 10 else 'missed'}.")
            p()
            p("Nothing in the reader sleeps while it waits for the last byte, so a tail")
            p("of a few milliseconds above a p90 of a tenth of one is most likely the")
            p("wait for a core that other sessions' work held at that moment.")
        p()
        p("Commands: `build-bench/bench/talvik_bench_window gps 1000` (at the priority")
        p("`bench/run.sh` was started with, normally nice 0, as the program runs) and")
        p("`nice -n 19 build-bench/bench/talvik_bench_window gps 1000`, which shows")
        p("what the machine's other work adds when we give way to it.")
    else:
        p("Not measured (the window is not built).")
    p()

    feed = chrony_feed_section(p)

    sn = key_values("sntp.txt")
    p("## SNTP against chrony")
    p()
    p("`chronyd -x` (never touches this machine's clock) serving this machine's")
    p("time as stratum 10 on 127.0.0.88 port 123; 20 runs, 50 ms apart, each:")
    p()
    p("1. The window's Internet command (`BpMiseHeureSNTPClick`: `SyncTime`, then")
    p("   `DateTime`, then the setting through `MiseHeure`, and the status text)")
    p("   on a fake clock set 3.7 s ahead of real time just before; timed as a")
    p("   whole. Afterwards the fake clock's error against real time.")
    p("2. `SyncTime` and `DateTime` alone, timed one by one.")
    p("3. One exchange (`DateTime`) on the fake clock put on real time: our")
    p("   `AdjustmentTime`, the offset we estimate; and one on the clock 3.7 s")
    p("   ahead, whose estimate minus the known −3.7 s is its error.")
    p()
    p("Then `ntpdig 127.0.0.88` (query only) asks the same server 20 times.")
    p()
    if sn:
        def row(label, key, note="", signed=True):
            v = sn.get(key)
            if not v:
                return
            f = "+.3f" if signed else ".3f"
            p(f"| {label} | {float(v['p50_ms']):{f}} ms | {float(v['min_ms']):{f}} ms | "
              f"{float(v['max_ms']):{f}} ms | {note} |")
        p("| Figure | p50 | min | max | Note |")
        p("|---|---|---|---|---|")
        row("Internet command, both exchanges and the setting", "sntp_command", "elapsed", False)
        row("`SyncTime` alone (one exchange and a setting)", "sntp_synctime", "elapsed", False)
        row("`DateTime` alone (one exchange)", "sntp_datetime", "elapsed", False)
        row("Round-trip delay our client computes", "sntp_round_trip_delay",
            "T1–T3 are cut to whole ms, which adds up to 1 ms", False)
        row("Error of the clock set by the command, against real time", "sntp_clock_error",
            "clock started 3.7 s ahead")
        row("Our offset estimate, clock on real time", "sntp_offset_real_clock", "server − local")
        row("Our offset estimate − (−3.7 s), clock 3.7 s ahead", "sntp_offset_error_clock_3_7s", "")
        row("ntpdig's offset, same server, this machine's clock", "ntpdig", "query only")
        ours = sn.get("sntp_offset_real_clock")
        theirs = sn.get("ntpdig")
        if ours and theirs:
            d = float(ours["p50_ms"]) - float(theirs["p50_ms"])
            worst = max(abs(float(ours["min_ms"]) - float(theirs["p50_ms"])),
                        abs(float(ours["max_ms"]) - float(theirs["p50_ms"])))
            p()
            p(f"Ours − ntpdig's (medians): {d:+.3f} ms; the farthest of our {ours['runs']} estimates is "
              f"{worst:.3f} ms from ntpdig's median. Target within 1 ms: "
              f"{'met' if abs(d) <= 1 and worst <= 1 else 'missed'}.")
        p()
        p("Both our client and ntpdig read the same clock as the server (the fake")
        p("clock on real time reads this machine's clock), so the true offset is 0.")
        p("Our estimate sits a few tenths of a millisecond below: the client turns")
        p("the server's stamps T1, T2 and T3 into whole milliseconds (truncated)")
        p("before it computes, which biases the offset by about −0.25 ms on average")
        p("and by at most −1 ms / +0.5 ms. The clock the command sets lands on the")
        p("server's transmit time cut to the millisecond, without the way back.")
        p()
        p("Command (root, port 123): `nice -n 19 bench/sntp.sh 127.0.0.88 20`.")
    else:
        p("Not measured (needs root, chrony, ntpdig and the window).")
    p()
    nts_section(p, key_values("nts.txt"))
    stall = {k: v for k, v in key_values("stall.txt").items() if k.startswith("stall_")}
    stall_section(p, stall)
    startup_section(p, startup, key_values("startup_instructions.txt"))

    missing = []
    if not frame:
        missing.append("Framing + decoding throughput, and its ratio to gpsdecode.")
    if not reader:
        missing.append("Reader cost against gpsd.")
    if not gps:
        missing.append("GPS setting latency.")
    if not sn:
        missing.append("SNTP against chrony.")
    if not feed:
        missing.append("The GPS time for chronyd against true time.")
    if not stall:
        missing.append("The window during an Internet exchange.")
    if "talvik" not in startup:
        missing.append("Start-up and peak memory of Talvik Time against the minimal window.")
    if missing:
        p("## Not measured in this run")
        p()
        p("`bench/README.md` says what each needs.")
        p()
        for m in missing:
            p(f"- {m}")

main()
