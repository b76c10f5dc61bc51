#!/usr/bin/env python3
"""The batch mode under every address-space limit (prlimit --as), from the smallest it loads
under upwards: what each run ends with.

A folder of N invoices (copies of the example) is converted under limits from the floor (the
smallest limit at which the program prints its usage line, found by halves) to --top MiB in steps
of --step MiB, each limit --rounds times (the rounds taken one after the other, so that a busy
moment of the machine does not hit one limit only). Every run must

  - end with exit code 0 or 1, or 4 with one line on stderr (start-up), never by a signal;
  - print no "terminate";
  - leave no work folder (work-*) in its data folder;
  - have a row for every item it did not convert, and say so on stderr;

and, over the whole sweep, every limit from some limit on must convert every item. Each limit
gets a row: the exit codes of its rounds and the items converted; a run that broke a rule is
marked, and the script ends with exit code 1 when any did.

    python3 bench/address_space_sweep.py [--items N] [--step MIB] [--top MIB] [--rounds R]
                                         [--stack KIB] [--build DIR] [--jobs J]

--stack sets RLIMIT_STACK as well (a thread's default stack follows it). --jobs runs that many
limits side by side (each in a home of its own); keep it at 1 for times worth quoting.

Runs in a temporary home: nothing of yours is touched. Needs a build with the targets brunvelt
and brunvelt-prepare-example.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1024 * 1024


class Home:
    """A data and config home with the example mask, a folder of invoices and an output folder."""

    def __init__(self, base, name, build, items):
        self.path = os.path.join(base, name)
        os.makedirs(self.path)
        self.env = dict(os.environ, XDG_DATA_HOME=f"{self.path}/data",
                        XDG_CONFIG_HOME=f"{self.path}/config", LC_ALL="C.UTF-8")
        self.env.pop("BRUNVELT_DB_KEY", None)
        prepare = os.path.join(build, "brunvelt-prepare-example")
        self.mask = subprocess.run([prepare], env=self.env, check=True, capture_output=True,
                                   text=True).stdout.strip()
        self.input = os.path.join(self.path, "in")
        os.makedirs(self.input)
        example = os.path.join(ROOT, "examples", "factuur-2026-0042.pdf")
        for i in range(1, items + 1):
            shutil.copyfile(example, os.path.join(self.input, f"item-{i:02}.pdf"))
        self.output = os.path.join(self.path, "out")
        self.data = os.path.join(self.path, "data", "Brunvelt")

    def reset_output(self):
        shutil.rmtree(self.output, ignore_errors=True)
        os.makedirs(self.output)

    def work_folders(self):
        if not os.path.isdir(self.data):
            return []
        return [n for n in os.listdir(self.data) if n.startswith("work-")]


def limited(brunvelt, limit, stack_kib, args):
    command = ["prlimit", f"--as={limit}"]
    if stack_kib:
        command.append(f"--stack={stack_kib * 1024}")
    return command + ["--", brunvelt] + args


def run_once(brunvelt, home, limit, stack_kib, items, timeout):
    home.reset_output()
    start = time.perf_counter()
    proc = subprocess.run(limited(brunvelt, limit, stack_kib,
                                  [home.input, "-m", home.mask, "-f", home.output]),
                          env=home.env, capture_output=True, text=True, errors="replace",
                          timeout=timeout)
    seconds = time.perf_counter() - start
    err = proc.stderr
    code = proc.returncode
    converted = len([n for n in os.listdir(home.output) if n.endswith(".xml")])
    # Every item of the example writes the same file: 1 output means "some converted".
    m = re.search(r"(\d+) of (\d+) items not converted", err)
    not_converted = int(m.group(1)) if m else (0 if code == 0 else None)
    problems = []
    if code < 0:
        problems.append(f"signal {-code}")
    elif code not in (0, 1, 4):
        problems.append(f"exit {code}")
    if "terminate" in err:
        problems.append("terminate")
    if code == 4 and len(err.strip().splitlines()) != 1:
        problems.append("start-up failure without its one line")
    if code == 4 and "out of memory" not in err:
        problems.append("start-up failure not told as out of memory")
    if code == 1 and not_converted is None and "ended early" not in err:
        problems.append("exit 1 without a count")
    work = home.work_folders()
    if work:
        problems.append(f"{len(work)} work folders left")
        for name in work:
            shutil.rmtree(os.path.join(home.data, name), ignore_errors=True)
    done = items - not_converted if code in (0, 1) and not_converted is not None else 0
    if code == 0 and converted != 1:
        problems.append("exit 0 without the output")
    return {"code": code, "done": done, "problems": problems, "seconds": seconds,
            "err": err.strip().splitlines()[-1] if err.strip() else ""}


def floor_of(brunvelt, home, stack_kib):
    """The smallest limit (to a MiB) at which the program prints its usage line."""
    low, high = 8 * MIB, 1024 * MIB
    while high - low > MIB // 4:
        middle = (low + high) // 2
        code = subprocess.run(limited(brunvelt, middle, stack_kib, []), env=home.env,
                              capture_output=True).returncode
        if code == 2:
            high = middle
        else:
            low = middle
    return high


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--items", type=int, default=24)
    ap.add_argument("--step", type=float, default=2.0, help="MiB between two limits")
    ap.add_argument("--top", type=float, default=260.0, help="the largest limit, MiB")
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--stack", type=int, default=0, help="RLIMIT_STACK in KiB (0: as it is)")
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=600.0)
    ap.add_argument("--build", default=os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
    args = ap.parse_args()
    brunvelt = os.path.join(args.build, "brunvelt")
    if not os.access(brunvelt, os.X_OK):
        sys.exit(f"missing {brunvelt}: build it first")

    with tempfile.TemporaryDirectory() as base:
        homes = [Home(base, f"home{j}", args.build, args.items) for j in range(args.jobs)]
        floor = floor_of(brunvelt, homes[0], args.stack)
        limits = []
        limit = floor
        while limit <= args.top * MIB:
            limits.append(int(limit))
            limit += args.step * MIB
        print(f"{args.items} invoices, floor {floor / MIB:.2f} MiB, {len(limits)} limits up to "
              f"{args.top:.0f} MiB in steps of {args.step} MiB, {args.rounds} rounds"
              f"{f', stack {args.stack} KiB' if args.stack else ''}, "
              f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}", flush=True)
        results = {limit: [] for limit in limits}
        started = time.perf_counter()
        for _ in range(args.rounds):
            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                free = list(homes)

                def one(limit):
                    home = free.pop()
                    try:
                        return limit, run_once(brunvelt, home, limit, args.stack, args.items,
                                               args.timeout)
                    finally:
                        free.append(home)

                for limit, result in pool.map(one, limits):
                    results[limit].append(result)

        bad = 0
        print(f"{'limit MiB':>10}  {'exit codes':12} {'converted':12} {'s (max)':>8}  last line")
        for limit in limits:
            rs = results[limit]
            problems = sorted({p for r in rs for p in r["problems"]})
            bad += bool(problems)
            print(f"{limit / MIB:10.2f}  {','.join(str(r['code']) for r in rs):12} "
                  f"{','.join(str(r['done']) for r in rs):12} "
                  f"{max(r['seconds'] for r in rs):8.2f}  "
                  f"{'!! ' + '; '.join(problems) + ' | ' if problems else ''}{rs[-1]['err'][:90]}")
        # From the lowest limit on at which every run of it and of every limit above it converted
        # every item.
        whole = None
        for limit in reversed(limits):
            if all(r["done"] == args.items for r in results[limit]):
                whole = limit
            else:
                break
        below = [limit for limit in limits if whole is None or limit < whole]
        print(f"every item converted from {whole / MIB:.2f} MiB on" if whole else
              "the largest limit did not convert every item")
        fewer = [(a, b) for a, b in zip(limits, limits[1:])
                 if min(r["done"] for r in results[b]) < max(r["done"] for r in results[a])]
        for a, b in fewer:
            print(f"!! fewer converted at {b / MIB:.2f} MiB than at {a / MIB:.2f} MiB")
        print(f"{bad} limits with a broken rule, {len(fewer)} steps that converted fewer, "
              f"{len(below)} limits below the whole; {time.perf_counter() - started:.0f} s, "
              f"load {os.getloadavg()[0]:.1f}")
        return 1 if bad or fewer or whole is None else 0


if __name__ == "__main__":
    sys.exit(main())
