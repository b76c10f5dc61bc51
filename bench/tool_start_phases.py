#!/usr/bin/env python3
"""Where the time of a tool's start goes in a folder run: the kernel's own tracepoints, recorded
by perf on every processor while the program converts a folder of N copies of the example
invoice. A start holds its worker from the clone() that makes the tool's process until the tool
has left the program's memory (its exec); this prints, per start, the medians and means of

  clone to runnable            the kernel making the process
  waiting for a processor      runnable until it first runs
  to the watcher's message     its own setting up (group, signals, descriptors)
  the watcher's answer         from its message to the watcher until it reads the answer
  answer to exec               from the answer to the exec call
  exec until the worker goes on  the exec, up to where the tool leaves the program's memory
  the whole start              the worker's time in clone()

    python3 bench/tool_start_phases.py [--items N] [--build DIR] [--against DIR]

--against names another build whose program is measured the same way right after. Needs perf
and the right to record tracepoints on every processor (root, or kernel.perf_event_paranoid at
-1). Runs in a temporary home: nothing of yours is touched.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLONE_VFORK = 0x4000
EVENTS = ["sched:sched_process_exec", "syscalls:sys_enter_clone", "syscalls:sys_exit_clone",
          "sched:sched_wakeup_new", "sched:sched_switch", "syscalls:sys_enter_sendmsg",
          "syscalls:sys_exit_poll", "syscalls:sys_enter_execve"]
PHASES = ["clone to runnable", "waiting for a processor", "to the watcher's message",
          "the watcher's answer", "answer to exec", "exec until the worker goes on",
          "the whole start"]
LINE = re.compile(r"\s*(\d+)/(\d+)\s+\[\d+\]\s+([0-9.]+):\s+(\S+):\s*(.*)")


def record(cmd, env, data):
    out = subprocess.run(["perf", "record", "-q", "-a", "-o", data] +
                         [x for e in EVENTS for x in ("-e", e)] + ["--"] + cmd,
                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if out.returncode != 0 or not os.path.exists(data):
        sys.exit(f"perf could not record: {out.stderr.strip()}")
    return subprocess.run(["perf", "script", "-i", data, "-F", "pid,tid,cpu,time,event,trace"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout


def phases(script, program):
    """Per start of the program's own process: the phases in ms."""
    pid = None
    started = {}
    starts = []
    child = {}
    for line in script.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        tgid, tid, t, event, rest = int(m[1]), int(m[2]), float(m[3]) * 1000, m[4], m[5]
        if event == "sched:sched_process_exec" and pid is None and f"filename={program}" in rest:
            pid = tgid
        elif event == "syscalls:sys_enter_clone" and tgid == pid:
            flags = re.search(r"clone_flags: 0x([0-9a-f]+)", rest)
            if flags and int(flags[1], 16) & CLONE_VFORK:
                started[tid] = t
        elif event == "syscalls:sys_exit_clone" and tid in started:
            ret = re.search(r"0x([0-9a-f]+)", rest)
            if ret and int(ret[1], 16) not in (0, 0xffffffffffffffff):
                starts.append((started.pop(tid), t, int(ret[1], 16)))
        elif event == "sched:sched_wakeup_new":
            woken = re.search(r"pid=(\d+)", rest)
            if woken:
                child.setdefault(int(woken[1]), {}).setdefault("runnable", t)
        elif event == "sched:sched_switch":
            next_pid = re.search(r"next_pid=(\d+)", rest)
            if next_pid:
                child.setdefault(int(next_pid[1]), {}).setdefault("runs", t)
        elif event == "syscalls:sys_enter_sendmsg":
            child.setdefault(tid, {}).setdefault("message", t)
        elif event == "syscalls:sys_exit_poll":
            child.setdefault(tid, {}).setdefault("polls", []).append(t)
        elif event == "syscalls:sys_enter_execve":
            child.setdefault(tid, {}).setdefault("exec", t)
    rows = {name: [] for name in PHASES}
    for begin, end, tool in starts:
        c = child.get(tool, {})
        if not all(k in c for k in ("runnable", "runs", "message", "exec")):
            continue
        answers = [t for t in c.get("polls", []) if c["message"] < t <= c["exec"]]
        if not answers:
            continue
        values = [c["runnable"] - begin, c["runs"] - c["runnable"], c["message"] - c["runs"],
                  answers[-1] - c["message"], c["exec"] - answers[-1], end - c["exec"],
                  end - begin]
        for name, value in zip(PHASES, values):
            rows[name].append(value)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--items", type=int, default=200)
    ap.add_argument("--build", default=os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
    ap.add_argument("--against")
    args = ap.parse_args()
    if shutil.which("perf") is None:
        sys.exit("perf is not installed")
    builds = [args.build] + ([args.against] if args.against else [])
    for build in builds:
        for tool in ("brunvelt", "brunvelt-prepare-example"):
            if not os.access(os.path.join(build, tool), os.X_OK):
                sys.exit(f"missing {os.path.join(build, tool)}")

    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, XDG_DATA_HOME=f"{work}/data", XDG_CONFIG_HOME=f"{work}/config")
        env.pop("BRUNVELT_DB_KEY", None)
        mask = subprocess.run([os.path.join(args.build, "brunvelt-prepare-example")], env=env,
                              check=True, capture_output=True, text=True).stdout.strip()
        invoices = os.path.join(work, "invoices")
        out = os.path.join(work, "out")
        os.makedirs(invoices)
        os.makedirs(out)
        example = os.path.join(ROOT, "examples", "factuur-2026-0042.pdf")
        for i in range(1, args.items + 1):
            shutil.copyfile(example, os.path.join(invoices, f"item-{i:04}.pdf"))
        print(f"{args.items} invoices, {os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}")
        for build in builds:
            program = os.path.realpath(os.path.join(build, "brunvelt"))
            script = record([program, invoices, "-m", mask, "-f", out], env,
                            os.path.join(work, "perf.data"))
            rows = phases(script, program)
            print(f"{build}: {len(rows['the whole start'])} starts")
            for name in PHASES:
                if rows[name]:
                    print(f"  {name:31} median {statistics.median(rows[name]):7.3f} ms   "
                          f"mean {statistics.mean(rows[name]):7.3f} ms   "
                          f"max {max(rows[name]):7.2f} ms")
        print(f"load {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
