#!/usr/bin/env python3
"""Whole-program speed of the batch mode against pdftotext, the one tool it cannot do without.

Cases, each taken in turn with its baseline (A B A B ...) so that a busy moment of the machine
hits both alike; medians are reported, and the median of the pairwise ratios:

  folder    a folder of N invoices (copies of the example)  vs  a shell loop of pdftotext -layout
  file      one invoice in file form, start-up included     vs  one pdftotext -layout run
  start     the program printing its usage line only          vs  one pdftotext -layout run
  failing   a folder of N files that are not PDFs           vs  a shell loop of pdftotext -layout
  cpu       the program's own CPU per item beyond start-up (perf task-clock of its process
            alone, without the tools it starts) for folders of 20 and 1,000 invoices
  memory    the program's own peak memory (VmHWM of its process alone, without the tools it
            starts) for folders of 100 and 1,000 invoices, taken in turn
  parallel  for scale: the same pdftotext loop run 8 at a time (xargs -P8), what the machine
            gives a folder run at this moment
  fanout    the folder of N invoices three (or four) ways in turn: the program; pdftotext
            -layout over the same files as many at a time as the machine has cores
            (xargs -P<cores>); the shell loop of pdftotext -layout; and, with --against DIR,
            the program of another build. Medians, and the medians of the ratios of each round
  changing  a folder of E entries (--entries: five invoices, the rest files that are not PDFs)
            while another program writes a file into it every 0.2 s (names that sort before
            the run's items, so the run meets none of them)  vs  the same folder left alone
  stop      the same two folders, the program told to end (SIGTERM) 2.5 s into the run: the
            time from the signal to the end of the program
  moving    the same folder of E entries moved away and back every 10 ms (--flip) from the
            moment the program holds it to its end  vs  the same folder left alone; both must
            take the same items (the same stderr line and exit code)
  builds    a folder of N invoices into an output folder of its own, and into the input folder
            itself, by this build's program  vs  the program of another build (--against DIR,
            say one of the code before a change); both must write the same outputs
  removed   a folder of 5 x N invoices whose output folder is removed 1 s into the run: the time
            from the removal to the end of the program, this build  vs  the build --against
            names, with the line each printed on stderr
  full      a folder of F invoices (--full-items) into an output folder on a file system with
            no room left (a small tmpfs, filled; needs root): every item fails with its row.
            This build  vs  the build --against names; both must say the same on stderr
  walk      a folder of W entries (--walk-entries, 100,000 unless told: an invoice first, then
            files that are not PDFs) against a folder of the invoice alone, taken in turn: the
            time from the program's start to its first item (the first tool it starts, for the
            invoice), and its own peak memory then, per entry; then the same folder while another
            program writes into it, the program told to end (SIGTERM) once it has its first item:
            the time from the signal to its end, in which it counts what was left. With
            --against DIR the other build's program alike, in turn; with --cold the system's
            caches are emptied before each run (needs root), as after a start of the machine

The load average of the machine is printed before and after, and the one-minute figure at the end
of each case.

    python3 bench/conversion_speed.py [--items N] [--entries E] [--runs R] [--build DIR]
                                      [--flip S] [--against DIR] [--full-items F]
                                      [--walk-entries W] [--cold] [--cases a,b,...]

The cases fanout, changing, stop, moving, builds, removed, full and walk are left out unless named
in --cases.

Runs in a temporary home: nothing of yours is touched. Needs a build (RelWithDebInfo for figures
worth quoting) with the targets brunvelt and brunvelt-prepare-example.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import signal
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(cmd, env):
    """Wall seconds and CPU seconds (the process and every child it waited for)."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    return wall, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def side_by_side(name, program, baseline, env, runs, expect_code):
    rows = {"program": [], "baseline": []}
    ratios = []
    timed(program, env)  # warm-up
    timed(baseline, env)
    for _ in range(runs):
        a = timed(program, env)
        b = timed(baseline, env)
        if a[2] != expect_code:
            sys.exit(f"{name}: the program ended with {a[2]}, not {expect_code}")
        rows["program"].append(a)
        rows["baseline"].append(b)
        ratios.append(a[0] / b[0])
    pw = statistics.median(r[0] for r in rows["program"])
    bw = statistics.median(r[0] for r in rows["baseline"])
    print(f"{name:8} program {pw * 1000:9.1f} ms   baseline {bw * 1000:9.1f} ms   "
          f"ratio median {statistics.median(ratios):.3f} (min {min(ratios):.3f}, "
          f"max {max(ratios):.3f})   load {os.getloadavg()[0]:.1f}")


class Writer:
    """Another program at work in a folder: writes a small file into it every interval seconds
    while it lives, under names that sort before "item-", so a run meets none of them."""

    def __init__(self, folder, interval=0.2):
        self.folder, self.interval = folder, interval
        self.stopped = threading.Event()
        self.written = 0
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.stopped.wait(self.interval):
            with open(os.path.join(self.folder, f"0-scan-{self.written:06}.txt"), "w") as f:
                f.write("scan\n")
            self.written += 1

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopped.set()
        self.thread.join()
        for name in os.listdir(self.folder):
            if name.startswith("0-scan-"):
                os.remove(os.path.join(self.folder, name))


def changing_side_by_side(cmd, folder, env, runs):
    """The same run with another program writing into its folder and without, taken in turn."""
    quiet, changing = [], []
    for _ in range(runs):
        quiet.append(timed(cmd, env)[0])
        with Writer(folder):
            changing.append(timed(cmd, env)[0])
    q, c = statistics.median(quiet), statistics.median(changing)
    print(f"changing folder written into {c:9.1f} s   left alone {q:9.1f} s   ratio {c / q:.3f} "
          f"(min {min(changing) / max(quiet):.3f}, max {max(changing) / min(quiet):.3f})   "
          f"load {os.getloadavg()[0]:.1f}")


def stop_time(cmd, env, after):
    """Seconds from SIGTERM, sent after seconds into the run, to the end of the program."""
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(after)
    start = time.perf_counter()
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    return time.perf_counter() - start


def stop_side_by_side(cmd, folder, env, runs):
    quiet, changing = [], []
    for _ in range(runs):
        quiet.append(stop_time(cmd, env, 2.5))
        with Writer(folder):
            changing.append(stop_time(cmd, env, 2.5))
    print(f"stop     written into: {statistics.median(changing):.2f} s "
          f"({min(changing):.2f}-{max(changing):.2f})   left alone: "
          f"{statistics.median(quiet):.2f} s ({min(quiet):.2f}-{max(quiet):.2f}) from SIGTERM "
          f"to the end   load {os.getloadavg()[0]:.1f}")


def holds(pid, folder):
    """Whether process pid has folder open."""
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for fd in fds:
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == folder:
                return True
        except OSError:
            pass
    return False


def moved_run(cmd, folder, env, flip):
    """Wall seconds, exit code and stderr of a run whose folder is moved away and back every
    flip seconds (0: left alone) once the program holds it."""
    away = folder + ".elders"
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    moves = 0
    if flip > 0:
        while proc.poll() is None and not holds(proc.pid, folder):
            time.sleep(0.001)
        while proc.poll() is None:
            os.rename(folder, away)
            time.sleep(flip / 2)
            os.rename(away, folder)
            moves += 1
            time.sleep(flip / 2)
    err = proc.stderr.read()
    proc.wait()
    return time.perf_counter() - start, proc.returncode, err, moves


def moving_side_by_side(cmd, folder, env, runs, flip):
    quiet, moving, moves = [], [], []
    for _ in range(runs):
        q = moved_run(cmd, folder, env, 0)
        m = moved_run(cmd, folder, env, flip)
        if (q[1], q[2]) != (m[1], m[2]):
            sys.exit(f"moving: the runs differ: {q[1]} {q[2]!r} against {m[1]} {m[2]!r}")
        quiet.append(q[0])
        moving.append(m[0])
        moves.append(m[3])
    q, m = statistics.median(quiet), statistics.median(moving)
    print(f"moving   moved away and back {m:9.1f} s   left alone {q:9.1f} s   ratio {m / q:.3f} "
          f"(min {min(moving) / max(quiet):.3f}, max {max(moving) / min(quiet):.3f})   "
          f"{statistics.median(moves)} moves a run, the same items   load {os.getloadavg()[0]:.1f}")


def outputs_of(folder):
    """The XML files in folder, by name, with their contents."""
    found = {}
    for name in sorted(os.listdir(folder)):
        if name.endswith(".xml"):
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
    return found


def builds_side_by_side(name, program, other, source, target, env, runs):
    """The same folder run by two builds' programs, taken in turn; target is emptied of XML files
    before each run, and both must leave the same ones."""
    def run(brunvelt):
        for old in os.listdir(target):
            if old.endswith(".xml"):
                os.remove(os.path.join(target, old))
        wall = timed([brunvelt, source, "-m", env["BENCH_MASK"], "-f", target], env)
        return wall, outputs_of(target)

    here, there, ratios = [], [], []
    run(program)  # warm-up
    run(other)
    for _ in range(runs):
        a, made = run(program)
        b, theirs = run(other)
        if made != theirs or (a[2], b[2]) != (0, 0):
            sys.exit(f"{name}: the builds differ: exit {a[2]} and {b[2]}, "
                     f"{sorted(made)} against {sorted(theirs)}")
        here.append(a[0])
        there.append(b[0])
        ratios.append(a[0] / b[0])
    h, t = statistics.median(here), statistics.median(there)
    print(f"{name:8} this build {h * 1000:9.1f} ms   the other {t * 1000:9.1f} ms   "
          f"ratio median {statistics.median(ratios):.3f} (min {min(ratios):.3f}, "
          f"max {max(ratios):.3f})   load {os.getloadavg()[0]:.1f}")


def removed_run(brunvelt, source, target, env):
    """Seconds from the removal of target, 1 s into a run into it, to the end of the program, and
    its stderr; None when the folder could not be removed (an output landed in it meanwhile)."""
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    proc = subprocess.Popen([brunvelt, source, "-m", env["BENCH_MASK"], "-f", target], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    time.sleep(1)
    shutil.rmtree(target, ignore_errors=True)
    start = time.perf_counter()
    err = proc.stderr.read().decode(errors="replace").strip()
    proc.wait()
    if os.path.exists(target):
        return None
    return time.perf_counter() - start, err


def removed_side_by_side(program, other, source, target, env, runs):
    times = {program: [], other: []}
    said = {}
    while min(len(t) for t in times.values()) < runs:
        for brunvelt in (program, other):
            r = removed_run(brunvelt, source, target, env)
            if r is not None:
                times[brunvelt].append(r[0])
                said[brunvelt] = r[1]
    for name, brunvelt in (("this build", program), ("the other", other)):
        t = times[brunvelt]
        print(f"removed  {name}: {statistics.median(t):.2f} s ({min(t):.2f}-{max(t):.2f}) from "
              f"the removal to the end   load {os.getloadavg()[0]:.1f}\n"
              f"         {said[brunvelt][:150]}")


def full_side_by_side(program, other, source, target, env, runs):
    """Two builds' runs of source into target on a small file system filled to the last block,
    taken in turn."""
    os.makedirs(target)
    if os.geteuid() != 0 or subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", target]).returncode != 0:
        print("full     a small file system cannot be mounted here: no figure")
        return
    try:
        try:
            with open(os.path.join(target, "filler"), "wb", buffering=0) as f:
                while True:
                    f.write(b"f" * 4096)
        except OSError:
            pass
        times = {program: [], other: []}
        said = {}
        for round in range(runs + 1):  # the first round warms up
            for brunvelt in (program, other):
                start = time.perf_counter()
                done = subprocess.run([brunvelt, source, "-m", env["BENCH_MASK"], "-f", target],
                                      env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                wall = time.perf_counter() - start
                if done.returncode != 1:
                    sys.exit(f"full: {brunvelt} ended with {done.returncode}, not 1")
                said[brunvelt] = done.stderr.decode(errors="replace").strip()
                if round > 0:
                    times[brunvelt].append(wall)
        if said[program] != said[other]:
            sys.exit(f"full: the builds differ:\n  {said[program]}\n  {said[other]}")
        h, t = statistics.median(times[program]), statistics.median(times[other])
        print(f"full     this build {h:.2f} s ({min(times[program]):.2f}-"
              f"{max(times[program]):.2f})   the other {t:.2f} s ({min(times[other]):.2f}-"
              f"{max(times[other]):.2f})   load {os.getloadavg()[0]:.1f}\n"
              f"         {said[program][:150]}")
    finally:
        subprocess.run(["umount", target])


def children_of(pid):
    """The processes pid started that still run."""
    found = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += f.read().split()
        except OSError:
            pass
    return found


def vm_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def first_item(cmd, env, stop=None):
    """Seconds from the start of the program to its first child (the tool of its first item) and
    its peak memory then (VmHWM, KiB); the program is then killed or, with stop set, told to end
    (SIGTERM), and the seconds from the signal to its end are given as well."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while proc.poll() is None and not children_of(proc.pid):
        time.sleep(0.0005)
    took = time.perf_counter() - start
    peak = vm_kib(proc.pid, "VmHWM")
    if proc.poll() is not None:
        sys.exit(f"walk: the program ended ({proc.returncode}) before its first tool was seen")
    ended = None
    if stop:
        signalled = time.perf_counter()
        proc.send_signal(signal.SIGTERM)
        proc.wait()
        ended = time.perf_counter() - signalled
    else:
        proc.kill()
        proc.wait()
    return took, peak, ended


def empty_caches():
    """Writes what is dirty and drops the system's caches of files, folders and inodes."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def walk_side_by_side(programs, folder, alone, entries, env, runs, cold):
    """For each program (name, path): the time to the first item and the peak memory then, per
    entry, against the folder of the invoice alone; then the stop in the folder written into.
    All taken in turn, program after program, run after run; with cold, each from empty caches."""
    firsts = {name: [] for name, _ in programs}
    bytes_per_entry = {name: [] for name, _ in programs}
    stops = {name: [] for name, _ in programs}
    for _ in range(runs):
        for name, program in programs:
            if cold:
                empty_caches()
            big = first_item([program, folder, "-m", env["BENCH_MASK"], "-f", env["BENCH_OUT"]],
                             env)
            if cold:
                empty_caches()
            small = first_item([program, alone, "-m", env["BENCH_MASK"], "-f", env["BENCH_OUT"]],
                               env)
            firsts[name].append(big[0] - small[0])
            bytes_per_entry[name].append((big[1] - small[1]) * 1024 / entries)
            with Writer(folder):
                # The writer has changed the folder before the program lists it: the count at the
                # stop lists it again.
                time.sleep(0.3)
                if cold:
                    empty_caches()
                stopped = first_item([program, folder, "-m", env["BENCH_MASK"], "-f",
                                      env["BENCH_OUT"]], env, stop=True)
            stops[name].append(stopped[2])
    for name, _ in programs:
        f, b, t = firsts[name], bytes_per_entry[name], stops[name]
        print(f"walk     {name:12} {entries} entries: first item {statistics.median(f):.2f} s "
              f"({min(f):.2f}-{max(f):.2f}) beyond the invoice alone, peak memory then "
              f"{statistics.median(b):.0f} B an entry ({min(b):.0f}-{max(b):.0f}); "
              f"SIGTERM to end, written into: {statistics.median(t):.2f} s "
              f"({min(t):.2f}-{max(t):.2f})   load {os.getloadavg()[0]:.1f}")


def peak_kib(cmd, env):
    """The peak resident memory of the program's own process (VmHWM, KiB), its children apart:
    read from /proc while it runs; the figure only grows, so the last reading is the peak."""
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    status = f"/proc/{proc.pid}/status"
    while proc.poll() is None:
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except (OSError, ValueError):
            pass
        time.sleep(0.002)
    return peak


def memory_side_by_side(small, large, env, runs):
    """Peaks at small and large folders, taken in turn (A B A B ...)."""
    a, b = [], []
    for _ in range(runs):
        a.append(peak_kib(small, env))
        b.append(peak_kib(large, env))
    ma, mb = statistics.median(a), statistics.median(b)
    print(f"memory   100 items: {ma / 1024:.1f} MiB   1000 items: {mb / 1024:.1f} MiB   "
          f"ratio {mb / ma:.2f} (peak of its own process, median of {runs})   "
          f"load {os.getloadavg()[0]:.1f}")


def fanout(commands, env, runs):
    """The commands (name, argv, expected exit code) taken in turn, round after round; each
    round's wall times are compared with the first command's."""
    walls = {name: [] for name, _, _ in commands}
    cpu = {name: [] for name, _, _ in commands}
    for name, cmd, _ in commands:  # warm-up
        timed(cmd, env)
    for _ in range(runs):
        for name, cmd, code in commands:
            wall, used, got = timed(cmd, env)
            if got != code:
                sys.exit(f"fanout: {name} ended with {got}, not {code}")
            walls[name].append(wall)
            cpu[name].append(used)
    first = commands[0][0]
    for name, _, _ in commands:
        line = (f"fanout   {name:22} {statistics.median(walls[name]) * 1000:8.1f} ms wall "
                f"({min(walls[name]) * 1000:.0f}-{max(walls[name]) * 1000:.0f})  "
                f"{statistics.median(cpu[name]) * 1000:8.1f} ms CPU")
        if name != first:
            ratios = [a / b for a, b in zip(walls[first], walls[name])]
            line += (f"   {first} / this: median {statistics.median(ratios):.3f} "
                     f"(min {min(ratios):.3f}, max {max(ratios):.3f})")
        print(line)
    print(f"fanout   load {os.getloadavg()[0]:.1f}")


def load():
    return " ".join(f"{x:.1f}" for x in os.getloadavg())


def own_cpu_ms(cmd, env):
    """CPU of the program's own process alone, without its children, in ms."""
    if shutil.which("perf") is None:
        return None
    out = subprocess.run(["perf", "stat", "--no-inherit", "-x,", "-e", "task-clock", "--"] + cmd,
                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in out.stderr.splitlines():
        if "task-clock" in line:
            try:
                return float(line.split(",")[0])
            except ValueError:
                return None
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--items", type=int, default=200)
    ap.add_argument("--entries", type=int, default=2005)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--build", default=os.environ.get("BUILD_DIR", os.path.join(ROOT, "build")))
    ap.add_argument("--flip", type=float, default=0.01)
    ap.add_argument("--against", help="another build folder, for the cases fanout and builds")
    ap.add_argument("--full-items", type=int, default=1020)
    ap.add_argument("--walk-entries", type=int, default=100000)
    ap.add_argument("--cold", action="store_true")
    ap.add_argument("--cases", default="folder,parallel,file,start,failing,memory,cpu")
    # fanout, changing, stop, moving, builds, removed, full and walk only when named: at their
    # size they take minutes, and some need a second build.
    args = ap.parse_args()
    cases = set(args.cases.split(","))
    brunvelt = os.path.join(args.build, "brunvelt")
    prepare = os.path.join(args.build, "brunvelt-prepare-example")
    for tool in (brunvelt, prepare):
        if not os.access(tool, os.X_OK):
            sys.exit(f"missing {tool}: build it first")

    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, XDG_DATA_HOME=f"{work}/data", XDG_CONFIG_HOME=f"{work}/config")
        env.pop("BRUNVELT_DB_KEY", None)
        mask = subprocess.run([prepare], env=env, check=True, capture_output=True,
                              text=True).stdout.strip()
        example = os.path.join(ROOT, "examples", "factuur-2026-0042.pdf")

        def folder(name, count, maker):
            path = os.path.join(work, name)
            os.makedirs(path)
            for i in range(1, count + 1):
                maker(os.path.join(path, f"item-{i:04}"))
            return path

        def invoice(base):
            shutil.copyfile(example, base + ".pdf")

        def not_a_pdf(base):
            with open(base + ".txt", "w") as f:
                f.write("Dit is geen factuur\nTotaal 12,50\n")

        invoices = folder("invoices", args.items, invoice)
        failing = folder("failing", args.items, not_a_pdf)
        out = os.path.join(work, "out")
        os.makedirs(out)
        txt = os.path.join(work, "x.txt")
        loop = ("for f in \"$1\"/*; do pdftotext -layout -enc UTF-8 \"$f\" \"$2\" 2>/dev/null; "
                "done; true")

        print(f"items per folder: {args.items}, runs: {args.runs} (medians; wall clock), "
              f"{os.cpu_count()} cores, load average {load()}")
        if "folder" in cases:
            side_by_side("folder", [brunvelt, invoices, "-m", mask, "-f", out],
                         ["sh", "-c", loop, "sh", invoices, txt], env, args.runs, 0)
        if "parallel" in cases:
            # For scale: what eight pdftotext at a time get out of the machine at this moment.
            parallel = ("cd \"$1\" && ls | xargs -P8 -I{} pdftotext -layout -enc UTF-8 {} "
                        "\"$2\"/{}.txt 2>/dev/null; true")
            texts = os.path.join(work, "texts")
            os.makedirs(texts)
            side_by_side("parallel", ["sh", "-c", parallel, "sh", invoices, texts],
                         ["sh", "-c", loop, "sh", invoices, txt], env, args.runs, 0)
        if "fanout" in cases:
            cores = os.cpu_count() or 1
            fan = (f"cd \"$1\" && ls | xargs -P{cores} -I{{}} pdftotext -layout -enc UTF-8 {{}} "
                   "\"$2\"/{}.txt 2>/dev/null; true")
            fanned = os.path.join(work, "fanned")
            os.makedirs(fanned)
            commands = [("program", [brunvelt, invoices, "-m", mask, "-f", out], 0),
                        (f"xargs -P{cores} pdftotext", ["sh", "-c", fan, "sh", invoices, fanned],
                         0),
                        ("loop of pdftotext", ["sh", "-c", loop, "sh", invoices, txt], 0)]
            if args.against:
                other = os.path.join(args.against, "brunvelt")
                if not os.access(other, os.X_OK):
                    sys.exit(f"missing {other}")
                commands.append(("program of --against", [other, invoices, "-m", mask, "-f", out],
                                 0))
            fanout(commands, env, args.runs)
        one = os.path.join(invoices, "item-0001.pdf")
        if "file" in cases:
            side_by_side("file", [brunvelt, one, "-m", mask, "-o", os.path.join(out, "one.xml")],
                         ["pdftotext", "-layout", "-enc", "UTF-8", one, txt], env, args.runs * 4,
                         0)
        if "start" in cases:
            # What every run pays before any work: the program started only to print its usage
            # line. (Without a display, or it would hand over to the window program.)
            bare = {k: v for k, v in env.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
            side_by_side("start", [brunvelt, "--no-such-option"],
                         ["pdftotext", "-layout", "-enc", "UTF-8", one, txt], bare,
                         args.runs * 4, 2)
        if "failing" in cases:
            side_by_side("failing", [brunvelt, failing, "-m", mask, "-f", out],
                         ["sh", "-c", loop, "sh", failing, txt], env, args.runs, 1)
        if "walk" in cases:
            walked = os.path.join(work, "walked")
            os.makedirs(walked)
            # The invoice sorts first: its tool is the first the program starts.
            shutil.copyfile(example, os.path.join(walked, "a-invoice.pdf"))
            for i in range(args.walk_entries - 1):
                with open(os.path.join(walked, f"item-{i:06}.txt"), "w") as f:
                    f.write("Dit is geen factuur\n")
            alone = os.path.join(work, "alone")
            os.makedirs(alone)
            shutil.copyfile(example, os.path.join(alone, "a-invoice.pdf"))
            # Settled: a folder changed within the last seconds is read again at every look.
            time.sleep(2.5)
            programs = [("this build", brunvelt)]
            if args.against:
                programs.append(("the other", os.path.join(args.against, "brunvelt")))
            walk_env = dict(env, BENCH_MASK=mask, BENCH_OUT=out)
            if args.cold and os.geteuid() != 0:
                sys.exit("walk: --cold needs root, to empty the system's caches")
            print(f"walk     {args.walk_entries} entries" + (", from empty caches" if args.cold
                                                             else ""))
            walk_side_by_side(programs, walked, alone, args.walk_entries, walk_env, args.runs,
                              args.cold)
        if "builds" in cases or "removed" in cases or "full" in cases:
            if not args.against:
                sys.exit("builds, removed, full: name the other build with --against DIR")
            other = os.path.join(args.against, "brunvelt")
            if not os.access(other, os.X_OK):
                sys.exit(f"missing {other}: build it first")
            held_env = dict(env, BENCH_MASK=mask)
        if "removed" in cases:
            many = folder("many", 5 * args.items, invoice)
            removed_side_by_side(brunvelt, other, many, os.path.join(work, "removed"), held_env,
                                 args.runs)
        if "full" in cases:
            full_side_by_side(brunvelt, other, folder("for full", args.full_items, invoice),
                              os.path.join(work, "full"), held_env, args.runs)
        if "builds" in cases:
            own = os.path.join(work, "own outputs")
            os.makedirs(own)
            builds_side_by_side("builds", brunvelt, other, invoices, own, held_env, args.runs)
            # Into the folder it reads: its own outputs land among its items.
            beside = folder("beside", args.items, invoice)
            builds_side_by_side("beside", brunvelt, other, beside, beside, held_env, args.runs)
        if "changing" in cases or "stop" in cases or "moving" in cases:
            drop = folder("drop", args.entries - 5, not_a_pdf)
            for i in range(5):
                shutil.copyfile(example, os.path.join(drop, f"item-invoice-{i}.pdf"))
            run = [brunvelt, drop, "-m", mask, "-f", out]
            print(f"drop folder: {args.entries} entries")
            if "changing" in cases:
                changing_side_by_side(run, drop, env, args.runs)
            if "stop" in cases:
                stop_side_by_side(run, drop, env, args.runs)
            if "moving" in cases:
                moving_side_by_side(run, drop, env, args.runs, args.flip)

        # Start-up apart: a run over an empty folder costs what every run costs before its items.
        def median_cpu(count, maker):
            path = folder(f"cpu{count}", count, maker)
            figures = [own_cpu_ms([brunvelt, path, "-m", mask, "-f", out], env) for _ in range(3)]
            figures = [f for f in figures if f is not None]
            return statistics.median(figures) if figures else None

        if "memory" in cases:
            hundred = folder("mem100", 100, invoice)
            thousand = folder("mem1000", 1000, invoice)
            memory_side_by_side([brunvelt, hundred, "-m", mask, "-f", out],
                                [brunvelt, thousand, "-m", mask, "-f", out], env, 3)

        if "cpu" not in cases:
            print(f"load average after: {load()}")
            return
        start = median_cpu(0, invoice)
        if start is None:
            print("cpu      perf is not at hand: no figure")
            print(f"load average after: {load()}")
            return
        print(f"cpu      start-up (empty folder): {start:.1f} ms of the program's own CPU")
        for count in (20, 1000):
            total = median_cpu(count, invoice)
            print(f"cpu      {count:5} items: {(total - start) / count:.3f} ms per item beyond "
                  f"start-up ({total:.0f} ms in all; median of 3, perf task-clock of its process "
                  "alone)")
        print(f"load average after: {load()}")

if __name__ == "__main__":
    main()
