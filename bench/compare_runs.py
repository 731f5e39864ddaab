#!/usr/bin/env python3
"""Writes the results of a comparison run as Markdown.

Reads the measurements that ravo_bench wrote for the baseline build and for
this build (--ravo_results), and the runs Google Benchmark recorded
(--benchmark_out, JSON) for the scenarios that stopped with an error or
measure without a meter (the gateway's); puts every measurement of both side
by side and marks the targets met or missed in one table: those of the
comparison with the baseline, then every check the benchmark program made of
this build (its labels), and the comparisons of this build's own rows that
the program prints in its summary (type 5 against type 1, the active adapter
against the passive one). Every meter of every scenario gets its row; the
targets name the rows they are measured on.

    compare_runs.py --baseline-name NAME --current-name NAME \\
        --baseline a.json ... --current c.json ... \\
        [--baseline-runs a.runs ... --current-runs c.runs ...] [--run-note TEXT] --out FILE
"""
import argparse
import json
import os
import re
import sys

# "No slower" allows what a shared machine stretches a run by: 5% and half a
# millisecond, as the benchmark program's own comparison of the drivers.
SAME_SPEED_SHARE = 1.05
SAME_SPEED_MS = 0.5


def read_json(path):
    """The file's JSON; None for a file a run left empty (it matched no scenario)."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    return json.loads(text) if text.strip() else None


def load(paths, runs):
    """Rows by full name (scenario and variant), and the end of the run
    (date, load average) of the last file."""
    rows = {}
    ended = {}
    for path in paths:
        data = read_json(path)
        if data is None:
            continue
        if data.get("date", "") >= ended.get("date", ""):
            ended = {"date": data.get("date", "?"), "load_avg": data.get("load_avg", [])}
        for row in data.get("results", []):
            rows[row["name"]] = row
    for path in runs or []:
        data = read_json(path) or {}
        for bench in data.get("benchmarks", []):
            name = re.sub(r"/iterations:\d+$", "", bench["name"])
            if name in rows:
                continue
            if bench.get("error_occurred"):
                rows[name] = {"name": name, "error": bench.get("error_message", "stopped")}
            elif bench.get("label"):
                # Measured without a meter: only the program's check is known.
                rows[name] = {"name": name, "label": bench["label"], "unmetered": True}
    return rows, ended


def split(name):
    """'ReadFile/64/t5/16ms/realtime' -> ('ReadFile/64', '5', '16 ms'); the
    active adapter's rows have the type '5a'."""
    match = re.match(r"^(.*)/t(\d+a?)/(?:(\d+)ms/realtime|fast)$", name)
    if not match:
        return name, "-", "?"
    mode = f"{match.group(3)} ms" if match.group(3) is not None else "fast"
    return match.group(1), match.group(2), mode


def variant_of(name, port_type):
    """The same scenario and mode on another port type ('1', '5', '5a')."""
    scenario, _, mode = split(name)
    tail = "fast" if mode == "fast" else mode.replace(" ms", "ms/realtime")
    return f"{scenario}/t{port_type}/{tail}"


def ran(row):
    return row is not None and "error" not in row and not row.get("unavailable") and row.get("iterations", 0) > 0


def value(bench, key):
    return bench.get(key) if ran(bench) and key in bench else None


def number(x, digits=0):
    if x is None:
        return "-"
    if digits == 0:
        return f"{x:,.0f}"
    return f"{x:,.{digits}f}"


def ratio(now, base):
    if now is None or base is None or base == 0:
        return None
    return now / base


def verdict(met):
    return "met" if met else "MISSED"


def row_target(text, row, key, check, digits=2, per=1.0):
    """A target on one counter of one row: check(base, now) -> met, the
    counter divided by `per` (exchanges a device)."""

    def measure(base_rows, now_rows):
        base = value(base_rows.get(row), key)
        now = value(now_rows.get(row), key)
        base = base / per if base is not None else None
        now = now / per if now is not None else None
        met = check(base, now) if now is not None else None
        return met, number(base, digits), number(now, digits)

    return (text, row, measure)


def targets():
    """The targets of the comparison: (text, row, measure)."""
    return [
        row_target("`ravo cat <full number> /INFO.1`, example device and 8 others, type 5, behind 1 ms: "
                   "at most 450 ms", "CatFullNumber/8/t5/1ms/realtime", "best_wall_ms",
                   lambda b, n: n <= 450, 0),
        row_target("the same behind 16 ms: at most 800 ms", "CatFullNumber/8/t5/16ms/realtime", "best_wall_ms",
                   lambda b, n: n <= 800, 0),
        row_target("relisting 256 devices, type 5: at most 2.1 exchanges a device", "Relist/256/t5/fast", "trips",
                   lambda b, n: n <= 2.1, 2, per=256),
        row_target("`WriteFile/64`, type 5, behind 16 ms: at most 0.8 x the baseline's wall time",
                   "WriteFile/64/t5/16ms/realtime", "best_wall_ms", lambda b, n: b is not None and n <= 0.8 * b, 0),
        row_target("`ReadFile/64`, type 5, behind 16 ms: at most 0.7 x the baseline's wall time",
                   "ReadFile/64/t5/16ms/realtime", "best_wall_ms", lambda b, n: b is not None and n <= 0.7 * b, 0),
        row_target("first search of 64 devices, type 5: at most 0.85 x the baseline's exchanges",
                   "Search/64/t5/fast", "trips", lambda b, n: b is not None and n <= 0.85 * b, 0),
        row_target("CPU per reset, type 1, without latency: at most 0.3 ms", "Reset/100/t1/0ms/realtime",
                   "cpu_per_reset_ms", lambda b, n: n <= 0.3, 3),
        row_target("CPU per reset, type 5, without latency: at most 0.3 ms", "Reset/100/t5/0ms/realtime",
                   "cpu_per_reset_ms", lambda b, n: n <= 0.3, 3),
    ]


def no_slower(base_rows, now_rows):
    """Rows without latency that this build ran slower than the baseline;
    rows that put nothing on the line (a repeat served from a cache) only
    time the host, and are left out."""
    slower, compared = [], 0
    for name, now in sorted(now_rows.items()):
        if "/0ms/realtime" not in name or not value(now, "line_ms"):
            continue
        base = base_rows.get(name)
        b, n = value(base, "best_wall_ms"), value(now, "best_wall_ms")
        if b is None or n is None:
            continue
        compared += 1
        if n > b * SAME_SPEED_SHARE + SAME_SPEED_MS:
            slower.append(f"{name} ({n:,.0f} against {b:,.0f} ms)")
    return compared, slower


# The verdict words of the benchmark program's labels: "... met" and
# "... MISSED" after each check, or the gateway's phrases.
CHECK_VERDICTS = [
    (re.compile(r"^(.*\S)\s+met$"), True),
    (re.compile(r"^(.*\S)\s+MISSED(?:\s*\(.*\))?$"), False),
    (re.compile(r"^((?:overhead|latency) within target)$"), True),
    (re.compile(r"^((?:OVERHEAD|LATENCY) ABOVE TARGET)$"), False),
]


def program_checks(now_rows):
    """Every check in this build's labels: (check, row, met), one per part of
    a label that ends in a verdict."""
    checks = []
    for name in sorted(now_rows, key=lambda n: (split(n)[0], split(n)[2], split(n)[1])):
        row = now_rows[name]
        if not (ran(row) or row.get("unmetered")):
            continue
        for part in row.get("label", "").split(";"):
            part = part.strip()
            for pattern, met in CHECK_VERDICTS:
                match = pattern.match(part)
                if match:
                    checks.append((match.group(1).rstrip(":").replace("|", "/"), name, met))
                    break
    return checks


def faster_or_same(row, other):
    """Whether `row` took no longer than `other` by their best wall times,
    within what a shared machine stretches a run by."""
    return value(row, "best_wall_ms") <= value(other, "best_wall_ms") * SAME_SPEED_SHARE + SAME_SPEED_MS


OVERDRIVE_LINE_SHARE = 6.0


def compared_text(compared, slower):
    return f"{compared} rows compared" + (": " + "; ".join(slower) if slower else "")


def summary_checks(now_rows):
    """The comparisons the benchmark program prints in its summary, of this
    build's rows: type 5 no slower than type 1 in every realtime row; the
    active adapter no slower than the passive one through type 5 in every
    realtime row, and on an overdrive-capable family at least 6 x less line
    time. (target, row, shown, met) each."""
    targets = []
    slower, compared = [], 0
    for name, row in sorted(now_rows.items()):
        _, port_type, mode = split(name)
        if port_type != "5" or mode == "fast" or not ran(row) or not value(row, "line_ms"):
            continue
        serial = now_rows.get(variant_of(name, "1"))
        if not ran(serial):
            continue
        compared += 1
        if not faster_or_same(row, serial):
            slower.append(f"{name} ({value(row, 'best_wall_ms'):,.0f} against "
                          f"{value(serial, 'best_wall_ms'):,.0f} ms)")
    targets.append(("type 5 no slower than type 1 in every realtime row (best wall time, within 5% and 0.5 ms; "
                    "rows with line time)", "every `*/t5/*ms/realtime`", compared_text(compared, slower),
                    None if compared == 0 else not slower))
    slower, compared = [], 0
    for name, row in sorted(now_rows.items()):
        scenario, port_type, mode = split(name)
        if port_type != "5a" or not ran(row):
            continue
        passive = now_rows.get(variant_of(name, "5"))
        if not ran(passive):
            continue
        if "Overdrive" in scenario and value(row, "line_ms"):
            share = value(passive, "line_ms") / value(row, "line_ms")
            targets.append(("active adapter, overdrive-capable family: at least 6 x less line time than the "
                            "passive adapter", f"`{name}`", f"{share:.2f} x", share >= OVERDRIVE_LINE_SHARE))
        if mode != "fast":
            compared += 1
            if not faster_or_same(row, passive):
                slower.append(f"{name} ({value(row, 'best_wall_ms'):,.0f} against "
                              f"{value(passive, 'best_wall_ms'):,.0f} ms)")
    targets.append(("active adapter no slower than the passive one through type 5 in every realtime row",
                    "every `*/t5a/*ms/realtime`", compared_text(compared, slower),
                    None if compared == 0 else not slower))
    return targets


def load_text(ended):
    return ", ".join(f"{x:.1f}" for x in ended.get("load_avg", [])) or "?"


def why_not(row):
    if row is None:
        return "not run"
    return row.get("error") or row.get("label") or "did not run"


def write(args, base_rows, now_rows, base_context, now_context):
    out = []
    out.append("# Benchmark results")
    out.append("")
    out.append("Generated by `cmake --build build --target bench` (bench/compare.sh); do not edit: run it again. "
               "What the columns and targets mean is in [performance.md](performance.md).")
    out.append("")
    out.append(f"- Baseline: {args.baseline_name}; this build: {args.current_name}.")
    out.append(f"- Run ended {now_context.get('date', '?')} on {os.cpu_count()} CPUs, load average "
               f"{load_text(now_context)} (1, 5 and 15 minutes); the baseline's last turn ended at "
               f"{load_text(base_context)}.")
    out.append(args.run_note or "- Both builds ran the same benchmark program, by turns: fast mode, then realtime "
               "behind 0, 1 and 16 ms, each first on the baseline's libraries and tool, then on this build's.")
    out.append("")
    out.append("## Targets")
    out.append("")
    out.append("The targets of the comparison with the baseline first, then those the benchmark program checks on "
               "this build alone: the comparisons of its summary, then every check of its rows (its own text, "
               "with the measured value and the target).")
    out.append("")
    out.append("| Target | Row | Baseline | This build | Verdict |")
    out.append("|---|---|---:|---:|---|")
    for text, row, measure in targets():
        met, shown_base, shown_now = measure(base_rows, now_rows)
        shown = "not run" if met is None else verdict(met)
        out.append(f"| {text} | `{row}` | {shown_base} | {shown_now} | {shown} |")
    compared, slower = no_slower(base_rows, now_rows)
    text = ("no scenario slower than the baseline without latency (best wall time, within 5% and 0.5 ms; "
            "rows with line time)")
    detail = compared_text(compared, slower)
    out.append(f"| {text} | every `*/0ms/realtime` | - | {detail} | "
               f"{'not run' if compared == 0 else verdict(not slower)} |")
    for text, row, shown, met in summary_checks(now_rows):
        out.append(f"| {text} | {row} | - | {shown} | {'not run' if met is None else verdict(met)} |")
    for text, row, met in program_checks(now_rows):
        out.append(f"| {text} | `{row}` | - | - | {verdict(met)} |")
    out.append("")
    out.append("## Every scenario")
    out.append("")
    out.append("Per iteration; *best wall* is the fastest iteration's. *Floor* is the line time plus one "
               "converter latency per exchange plus what is left of each reset's wait. *Checks* are the "
               "benchmark program's own verdicts for this build.")
    out.append("")
    out.append("| Scenario | Type | Mode | Exchanges base / now | Characters base / now | Best wall ms base / now "
               "| now / base | Floor ms | Wall / floor now | CPU ms per reset base / now | Checks |")
    out.append("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---|")
    names = sorted(set(base_rows) | set(now_rows), key=lambda n: (split(n)[0], split(n)[2], split(n)[1]))
    for name in names:
        base, now = base_rows.get(name), now_rows.get(name)
        scenario, port_type, mode = split(name)
        r = ratio(value(now, "best_wall_ms"), value(base, "best_wall_ms"))
        checks = now.get("label", "") if ran(now) else why_not(now)
        if not ran(base) and base is not None:
            checks += f" (baseline: {why_not(base)})"
        out.append(
            f"| {scenario} | {port_type} | {mode} "
            f"| {number(value(base, 'trips'))} / {number(value(now, 'trips'))} "
            f"| {number(value(base, 'chars'))} / {number(value(now, 'chars'))} "
            f"| {number(value(base, 'best_wall_ms'), 1)} / {number(value(now, 'best_wall_ms'), 1)} "
            f"| {number(r, 2)} | {number(value(now, 'floor_ms'), 1)} "
            f"| {number(value(now, 'best_wall_over_floor'), 2)} "
            f"| {number(value(base, 'cpu_per_reset_ms'), 3)} / {number(value(now, 'cpu_per_reset_ms'), 3)} "
            f"| {checks.replace('|', '/')} |")
    out.append("")
    with open(args.out, "w", encoding="utf-8") as file:
        file.write("\n".join(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--baseline", nargs="+", required=True)
    parser.add_argument("--current", nargs="+", required=True)
    parser.add_argument("--baseline-runs", nargs="*")
    parser.add_argument("--current-runs", nargs="*")
    parser.add_argument("--baseline-name", required=True)
    parser.add_argument("--current-name", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--run-note", help="how the run went, where it was not bench/compare.sh's order")
    args = parser.parse_args()
    base_rows, base_context = load(args.baseline, args.baseline_runs)
    now_rows, now_context = load(args.current, args.current_runs)
    if not now_rows:
        sys.exit("no results of this build")
    write(args, base_rows, now_rows, base_context, now_context)


if __name__ == "__main__":
    main()
