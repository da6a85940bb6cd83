#!/usr/bin/env python3
"""Mutation and grammar fuzzing of the report server and the connector.

Sessions from the seed corpus (tests/fuzz/corpus, samples/demo_report.txt)
are mutated line by line: hostile values in settings (numbers at and past
the 32-bit ends, negative counts, long texts, line ends, path climbs, format
directives), lines dropped, repeated, swapped, cut or flipped, and keyword
lines of the protocol inserted. Each session runs the real program on a
fresh home folder with the demo database, under a file-size limit and a
time limit. A session fails when the program is killed by a signal, a
sanitizer reports (AddressSanitizer, UndefinedBehaviorSanitizer), or it runs
past the time limit. Failing sessions are written to --save (default
tests/fuzz/finds); keep them as regression sessions under
tests/fuzz/regressions, which --replay runs ("{{c*N}}" in a session file
stands for N copies of the character c).

  python3 tests/fuzz/fuzz_sessions.py --build build-san --seconds 300
  python3 tests/fuzz/fuzz_sessions.py --build build --replay tests/fuzz/regressions

Exit status 0 when every session ran clean, 1 otherwise.
"""
import argparse
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))

CONFIG = ("JAVAPATH=/usr/bin/java\nCLASSPATH=/opt/vexo/classes\nCGIPATH=/cgi-bin\n"
          "HTTP_PATH=http://localhost\nCOOKIE_KEY=0123456789ABCDEF\n")

HOSTILE_VALUES = [
    "0", "-1", "1", "2147483647", "-2147483648", "2147483648", "4294967298", "99999999999999999999",
    "1000000", "3;1;2147483647;2147483647", "2;2147483647;1", "2;2147483647;1;0", "2;1000000;1;0",
    "255;15;1;0", "-5;-5;-5;-5", ";;;;", ";", "", " ", "x" * 5000, "1;" * 300, "../../etc/passwd",
    "a/b", "..", "a\rb", "%s%s%s%n", "%d%99999999d", "'; delete from employees; --",
    "\"quoted\"", "<script>x</script>", "r_sum;3;2;r_avg;99;2", "r_sum;-1;-1", "\x01\x02\x7f", "é€😀",
]

KEYWORDS = [
    "repfile=", "startqry=", "startcol=", "startbrk=", "startfun=", "numfmt=", "datefmt=", "rowpages=",
    "row_num=", "out_type=", "repstyle=", "header=", "title=", "hcolor=", "tbfmt=", "thfmt=", "tdfmt=",
    "bgcond=", "slabel=", "rprefix=", "rsuffix=", "collen=", "substyle=", "ntiers=", "onebrkline=",
    "onesumline=", "description=", "repdef=", "setuser=", "setfileowner=", "language=", "template=",
    "user_max_rows=", "blkcmd=", "sql=", "getdatalist=", "del=", "dim=", "meas=", "axis1=", "axis2=",
]

BLOCKS = [("report-start", "report-end"), ("query-start", "query-end"), ("csv-start", "csv-end"),
          ("cross-start", "cross-end"), ("com-start", "com-end")]

CONNECTOR_KEYWORDS = ["exec=", "sexec=", "updins=", "setrd=", "setcd=", "setnull=", "setmsg=", "setflush=",
                      "connect=", "close", " connect=", "CONNECT="]

QUERIES = ["select region, year, qty from sales order by 1, 2", "select deptno, ename, sal from employees",
           "select * from employees", "select nosuch from sales", "select 1", "select null, '', 'a;b'"]


def expand(text):
    # "{{c*N}}" in a session file stands for N copies of the character c
    # (over-long lines without megabytes in the tree).
    return re.sub(r"\{\{(.)\*(\d+)\}\}", lambda m: m.group(1) * int(m.group(2)), text)


def read_sessions(folder):
    out = []
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                out.append((name, expand(f.read().decode("utf-8", "surrogateescape"))))
    return out


def mutate(rng, text, connector):
    lines = text.split("\n")
    keywords = CONNECTOR_KEYWORDS if connector else KEYWORDS
    for _ in range(rng.randint(1, 4)):
        if not lines:
            lines = [""]
        i = rng.randrange(len(lines))
        op = rng.randrange(9)
        line = lines[i]
        if op == 0 and "=" in line:  # a hostile value for a setting
            lines[i] = line[:line.index("=") + 1] + rng.choice(HOSTILE_VALUES)
        elif op == 1:  # a keyword line with a hostile value
            lines.insert(i, rng.choice(keywords) + rng.choice(HOSTILE_VALUES))
        elif op == 2 and len(lines) > 1:
            del lines[i]
        elif op == 3:
            lines.insert(i, line)
        elif op == 4 and len(lines) > 1:
            j = rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]
        elif op == 5 and line:
            lines[i] = line[:rng.randrange(len(line))]
        elif op == 6 and line:
            k = rng.randrange(len(line))
            lines[i] = line[:k] + chr(ord(line[k]) ^ (1 << rng.randrange(7))) + line[k + 1:]
        elif op == 7 and not connector:  # a whole block of the grammar
            start, end = rng.choice(BLOCKS)
            body = ["repfile=f%d" % rng.randrange(3), "startqry=" + rng.choice(QUERIES)]
            for _ in range(rng.randint(0, 4)):
                body.append(rng.choice(keywords) + rng.choice(HOSTILE_VALUES))
            lines[i:i] = [start] + body + [end]
        elif op == 8 and connector:
            lines.insert(i, rng.choice(["exec=", "sexec="]) + rng.choice(QUERIES))
    return "\n".join(lines) + "\n"


class Homes:
    """A prepared home folder (demo database, login, configuration) copied per session."""

    def __init__(self, build):
        self.root = tempfile.mkdtemp(prefix="vexofuzz-")
        self.template = os.path.join(self.root, "template")
        home = self.template
        for d in ["morvelta/admin", "morvelta/user", "morvelta/tmp", "morvelta/templates", "server/batch", "bin"]:
            os.makedirs(os.path.join(home, d))
        with open(os.path.join(home, "morvelta/admin/orbelsql.cfg"), "w") as f:
            f.write(CONFIG)
        with open(os.path.join(SOURCE, "samples/demo_db.sql"), "rb") as f:
            subprocess.run(["sqlite3", os.path.join(home, "demo.db")], input=f.read(), check=True)
        login = subprocess.run([os.path.join(build, "tools/vexodslogin"), "-i", "1000", "default", "scott"],
                               input=b"tiger\n", check=True, capture_output=True).stdout.decode()
        with open(os.path.join(home, "server/datasources"), "w") as f:
            f.write("default sqlite:demo.db\n" + login)
        self.count = 0

    def fresh(self):
        self.count += 1
        path = os.path.join(self.root, "s%d" % self.count)
        shutil.copytree(self.template, path, symlinks=True)
        # The server opens the data source from the home folder.
        with open(os.path.join(path, "server/datasources"), "r+") as f:
            text = f.read().replace("sqlite:demo.db", "sqlite:" + os.path.join(path, "demo.db"))
            f.seek(0)
            f.write(text)
            f.truncate()
        return path

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def limits():
    # Output files stop at 64 MiB (the server ignores SIGXFSZ: the write fails).
    resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 20, 64 << 20))
    os.setsid()


def run_session(build, homes, text, connector, timeout):
    home = homes.fresh()
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0:exitcode=86"
    env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1:exitcode=87"
    if connector:
        cmd = [os.path.join(build, "dbaccess", "qoraconn10s")]
        with open(os.path.join(home, "datasources"), "w") as f:
            src = open(os.path.join(home, "server/datasources")).read().replace("default ", "db ")
            f.write(src)
        text = "connect=scott/tiger@db\n" + text
    else:
        cmd = [os.path.join(build, "vexosql10s"), "VEXOHOME=" + home]
    try:
        p = subprocess.Popen(cmd, cwd=home, env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, preexec_fn=limits)
        try:
            _, err = p.communicate(text.encode("utf-8", "surrogateescape"), timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            return "runaway: still running after %d s" % timeout
        except BrokenPipeError:
            err = p.stderr.read()
            p.wait()
    finally:
        shutil.rmtree(home, ignore_errors=True)
    err = err.decode("utf-8", "replace")
    if "AddressSanitizer" in err or "runtime error:" in err or "LeakSanitizer" in err:
        return "sanitizer: " + err[-2000:]
    if p.returncode < 0:
        return "killed by signal %d" % -p.returncode
    if p.returncode in (86, 87):
        return "sanitizer exit %d: %s" % (p.returncode, err[-2000:])
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(SOURCE, "build"))
    ap.add_argument("--seconds", type=float, default=0, help="fuzz for this long")
    ap.add_argument("--sessions", type=int, default=0, help="or this many sessions")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=int, default=60, help="time limit of one session")
    ap.add_argument("--replay", help="run the sessions of this folder as they are")
    ap.add_argument("--save", default=os.path.join(HERE, "finds"))
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    homes = Homes(build)
    failures = 0

    def report(name, text, connector, problem):
        nonlocal failures
        failures += 1
        os.makedirs(args.save, exist_ok=True)
        path = os.path.join(args.save, "%s-%s.txt" % ("conn" if connector else "server", name))
        with open(path, "wb") as f:
            f.write(text.encode("utf-8", "surrogateescape"))
        print("FAIL %s: %s (session in %s)" % (name, problem.splitlines()[0] if problem else "", path))
        print(problem)

    try:
        if args.replay:
            for name, text in read_sessions(args.replay):
                connector = name.startswith("conn")
                problem = run_session(build, homes, text, connector, args.timeout)
                print(("FAIL " if problem else "ok   ") + name)
                if problem:
                    report("replay-" + os.path.splitext(name)[0], text, connector, problem)
            return 1 if failures else 0
        rng = random.Random(args.seed)
        seeds = read_sessions(os.path.join(HERE, "corpus"))
        with open(os.path.join(SOURCE, "samples/demo_report.txt")) as f:
            seeds.append(("demo_report.txt", f.read()))
        server_seeds = [s for s in seeds if not s[0].startswith("conn")]
        connector_seeds = [s for s in seeds if s[0].startswith("conn")] or [("conn", "sexec=select 1\n")]
        start = time.monotonic()
        n = 0
        while True:
            if args.sessions and n >= args.sessions:
                break
            if not args.sessions and time.monotonic() - start >= (args.seconds or 60):
                break
            n += 1
            connector = rng.random() < 0.25
            name, text = rng.choice(connector_seeds if connector else server_seeds)
            text = mutate(rng, text, connector)
            problem = run_session(build, homes, text, connector, args.timeout)
            if problem:
                report("seed%d-%d" % (args.seed, n), text, connector, problem)
        print("%d sessions, %d failing" % (n, failures))
        return 1 if failures else 0
    finally:
        homes.close()


if __name__ == "__main__":
    sys.exit(main())
