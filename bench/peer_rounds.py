"""Times our programs and a peer's side by side, for the comparison scripts beside the benchmarks.

A ratio is only worth what the load behind it was: both sides run interleaved, ours then the
peer's, case by case and round by round, so that both see the same load, and every row prints
the load average beside its ratio. The figure a comparison reports is the median of the
per-round ratios: each ratio pairs the two sides' times of one round, never one side's best
round with the other's. A program of ours runs limited to a number of threads and
pinned to as many of the cores this script may use (the first ones), so that one thread is one
core and all threads are all of them.
"""
import json
import os
import platform
import statistics
import subprocess


def cores():
    """The cores this script may run on, in order."""
    return sorted(os.sched_getaffinity(0))


def cpu_model():
    """The processor's model name, as /proc/cpuinfo gives it."""
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


def load():
    return subprocess.run(["uptime"], check=True, capture_output=True, text=True).stdout.strip()


def run_pinned(command, threads):
    """Runs `command` on `threads` OpenMP threads pinned to as many cores; returns its output."""
    env = dict(os.environ, OMP_NUM_THREADS=str(threads))
    chosen = set(cores()[:threads])
    return subprocess.run(command, env=env, check=True, capture_output=True, text=True,
                          preexec_fn=lambda: os.sched_setaffinity(0, chosen)).stdout


def benchmark_seconds(program, name, argument, threads):
    """Seconds per iteration (real time) of the Google benchmark `name`/`argument` of `program`,
    run alone on `threads` threads."""
    out = run_pinned([program, f"--benchmark_filter=^{name}/{argument}(/|$)", "--benchmark_format=json"], threads)
    runs = json.loads(out)["benchmarks"]
    if not runs:
        raise RuntimeError(f"{program} has no benchmark {name}/{argument}")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[runs[0]["time_unit"]]
    return runs[0]["real_time"] * scale


def interleave(cases, rounds):
    """Runs every case `rounds` times: `cases` holds (label, ours, theirs), the last two giving
    seconds when called. Prints each pair with the ratio (theirs over ours: above 1, ours is
    faster) and the load, then per case the medians of each side and the median of the
    per-round ratios; returns {label: (ours median, theirs median, median ratio)}."""
    width = max(len(label) for label, _, _ in cases)
    print(f"{cpu_model()}, {len(cores())} cores ({','.join(map(str, cores()))}); load before: {load()}")
    print(f"{'round':>5}  {'case':<{width}} {'ours ms':>9} {'peer ms':>9} {'ratio':>6}  load (1, 5, 15 min)")
    times = {label: [] for label, _, _ in cases}
    for r in range(rounds):
        for label, ours, theirs in cases:
            mine, peer = ours(), theirs()
            loads = " ".join(f"{v:.2f}" for v in os.getloadavg())
            print(f"{r + 1:5d}  {label:<{width}} {1000 * mine:9.2f} {1000 * peer:9.2f} {peer / mine:6.2f}  {loads}",
                  flush=True)
            times[label].append((mine, peer))
    print(f"medians of {rounds} rounds, the ratio the median of the per-round ratios; load after: {load()}")
    summary = {}
    for label, _, _ in cases:
        pairs = times[label]
        mine = statistics.median(m for m, _ in pairs)
        peer = statistics.median(p for _, p in pairs)
        ratio = statistics.median(p / m for m, p in pairs)
        summary[label] = (mine, peer, ratio)
        print(f"  {label:<{width}} ours {1000 * mine:9.2f} ms, peer {1000 * peer:9.2f} ms, ratio {ratio:5.2f}")
    return summary
