#!/usr/bin/env python3
"""Runs the sockbench figures against one proxy and turns the records into tables.

  proxybench.py run --name N --kind K --proxy HOST:PORT [--pid PID] [--flap-proxy HOST:PORT]
                    [--flap-pid PID] [--rep R] --out FILE.jsonl
  proxybench.py syscalls --name N --kind K --proxy HOST:PORT [--pid PID] --out FILE.jsonl
  proxybench.py table FILE.jsonl [--project NAME]
  proxybench.py wait-listen HOST:PORT       (helper for the shell scripts)
  proxybench.py stop PID                    (ends PID and its descendants, by PID)

Python only starts processes, samples /proc and computes medians: all bytes
move through the C program `sockbench` (built by the CMake target of the same
name; $SOCKBENCH names the executable). `table --project NAME` adds the
proxy's targets, checked against the peers of the same records file.
"""
import argparse
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOOL = os.environ.get("SOCKBENCH", "sockbench")
SERVER = os.environ.get("DEST", "127.0.0.1:19090")            # destination of every test but the FLAP ones
FLAP_SERVER = os.environ.get("FLAP_DEST", "127.0.0.1:5190")    # destination of the FLAP test
# The profile capture's destination: sockbench serves it itself, on an address of its own so that nothing else
# on the machine that holds 127.0.0.1:5190 gets in the way.
CAPTURE_SERVER = os.environ.get("CAPTURE_DEST", "127.51.90.1:5190")
GIB = 1 << 30
SLOW_RATE = 1 << 20           # the slow reader takes 1 MiB/s
SLOW_SECS = 5
CLK = os.sysconf("SC_CLK_TCK")
PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024

# name, server mode + args (None: the client serves its destination itself), client test + args,
# destination ("main", "flap" or "capture"), sample memory?
# The memory tests come first, while the proxy is fresh; the slow-reader tests
# before the 1000 connections, whose leftovers (threads, child processes,
# allocator caches) would otherwise hide any growth.
PLAN = [
    ("push", ["slowsink", SLOW_RATE, SLOW_SECS + 1], ["push", GIB, SLOW_SECS], "main", True),
    ("slowread", ["source"], ["slowread", GIB, SLOW_RATE, SLOW_SECS], "main", True),
    ("idle1000", ["echo"], ["idle", 1000, 3], "main", True),
    ("up", ["sink"], ["up", GIB, 60], "main", False),
    ("down", ["source"], ["down", GIB, 60], "main", False),
    ("rate1", ["echo"], ["rate", 3000, 1, 5], "main", False),
    ("rate50", ["echo"], ["rate", 20000, 50, 5], "main", False),
    ("lat", ["echo"], ["lat", 20000, 100, 30], "main", False),
    ("flapup", ["flapsink"], ["flapup", 20_000_000, 20, 20], "flap", False),
    ("flapdown", ["flapsource"], ["flapdown", 20_000_000, 20, 20], "flap", False),
    ("capture", None, ["capture", 5000, 400, 20], "capture", False),
]


# ---------- /proc ----------

def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def stat_fields(pid):
    s = read(f"/proc/{pid}/stat")
    return s[s.rindex(")") + 2:].split() if s else None  # fields from "state" on


def tree(root):
    """root and all its live descendants."""
    children = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            f = stat_fields(d)
            if f:
                children.setdefault(int(f[1]), []).append(int(d))
    out, todo = [], [root]
    while todo:
        p = todo.pop()
        out.append(p)
        todo += children.get(p, [])
    return out


def tree_cpu(root):
    """CPU seconds of the tree, including reaped children (10 ms resolution)."""
    total = 0
    for p in tree(root):
        f = stat_fields(p)
        if f:
            total += sum(int(x) for x in f[11:15])  # utime stime cutime cstime
    return total / CLK


def tree_memory(root, with_pss=True):
    """(RSS KiB summed, PSS KiB summed, process count) over the tree."""
    rss = pss = n = 0
    for p in tree(root):
        s = read(f"/proc/{p}/statm")
        if not s:
            continue
        n += 1
        rss += int(s.split()[1]) * PAGE_KIB
        if with_pss:
            m = re.search(r"^Pss:\s+(\d+)", read(f"/proc/{p}/smaps_rollup") or "", re.M)
            pss += int(m.group(1)) if m else 0
    return rss, pss, n


def listener_pid(addr):
    """PID of the process that owns the listening socket on addr (its root process)."""
    host, port = addr.rsplit(":", 1)
    want = "%08X:%04X" % (int.from_bytes(bytes(map(int, host.split("."))), "little"), int(port))
    inode = None
    for line in (read("/proc/net/tcp") or "").splitlines()[1:]:
        f = line.split()
        if f[1] == want and f[3] == "0A":
            inode = f[9]
    if inode is None:
        return None
    owners = set()
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            for fd in os.listdir(f"/proc/{d}/fd"):
                if os.readlink(f"/proc/{d}/fd/{fd}") == f"socket:[{inode}]":
                    owners.add(int(d))
                    break
        except OSError:
            pass
    roots = [p for p in owners if int((stat_fields(p) or [0, 0])[1]) not in owners]
    return min(roots) if roots else None


def cpu_totals():
    """Machine-wide CPU seconds: (all, busy, steal).  Steal is time the hypervisor
    gave to other machines; busy (user, nice, system, irq, softirq) less our own
    processes' time is what other programs on this machine took."""
    f = [int(x) for x in read("/proc/stat").split("\n", 1)[0].split()[1:]]
    return sum(f) / CLK, (f[0] + f[1] + f[2] + f[5] + f[6]) / CLK, f[7] / CLK


# ---------- processes ----------

def wait_listen(addr, secs=10):
    end = time.time() + secs
    while time.time() < end:
        if listener_pid(addr):
            return True
        time.sleep(0.05)
    return False


def stop(pid, secs=5):
    """SIGTERM pid and its descendants (by PID), SIGKILL what is left after secs."""
    victims = tree(pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for p in victims:
            try:
                os.kill(p, sig)
            except ProcessLookupError:
                pass
        end = time.time() + secs
        while time.time() < end and any(os.path.exists(f"/proc/{p}") and alive(p) for p in victims):
            time.sleep(0.05)
        victims = [p for p in victims if alive(p)]
        if not victims:
            return


def alive(pid):
    f = stat_fields(pid)
    if not f or f[0] == "Z":
        try:
            os.waitpid(pid, os.WNOHANG)  # reap it if it is our child
        except ChildProcessError:
            pass
        return False
    return True


def parse_json_lines(text):
    out = []
    for line in text.splitlines():
        line = re.sub(r"(?<=:)-?nan\b", "null", line.strip())
        if line.startswith("{"):
            out.append(json.loads(line))
    return out


def run_one(kind, proxy, server_args, client_args, dest, proxy_pid, sample_memory):
    """Starts the test server, runs one client test against it through the proxy
    and returns the client's record with CPU shares and, if asked, memory peaks."""
    srv = None
    if server_args:
        srv = subprocess.Popen([TOOL, "server", server_args[0], dest] + [str(a) for a in server_args[1:]],
                               stdout=subprocess.PIPE, text=True)
    peak = {"rss": 0, "pss": 0, "procs": 0}
    done = threading.Event()

    def sampler():
        while not done.is_set():
            rss, pss, n = tree_memory(proxy_pid)
            peak["rss"], peak["pss"], peak["procs"] = max(peak["rss"], rss), max(peak["pss"], pss), max(peak["procs"], n)
            done.wait(0.1)

    th = threading.Thread(target=sampler)
    try:
        if srv and "listening" not in srv.stdout.readline():
            return {"error": f"test server could not listen on {dest}"}
        if sample_memory and proxy_pid:
            start_rss, start_pss, _ = tree_memory(proxy_pid)
            th.start()
        cpu0 = tree_cpu(proxy_pid) if proxy_pid else 0
        scpu0 = tree_cpu(srv.pid) if srv else 0
        (_, busy0, _), me0, t0 = cpu_totals(), sum(os.times()[:2]), time.time()
        cli = subprocess.run([TOOL, "client", client_args[0], kind, proxy, dest] + [str(a) for a in client_args[1:]],
                             capture_output=True, text=True, timeout=300)
        wall = time.time() - t0
        cpu1 = tree_cpu(proxy_pid) if proxy_pid else 0
        scpu, busy = (tree_cpu(srv.pid) if srv else 0) - scpu0, cpu_totals()[1] - busy0
        busy -= sum(os.times()[:2]) - me0  # this script's own sampling
    finally:
        done.set()
        if th.is_alive():
            th.join()
        sout = ""
        if srv:
            time.sleep(0.2)  # let the server finish its report
            srv.send_signal(signal.SIGTERM)
            try:
                sout = srv.communicate(timeout=10)[0]
            except subprocess.TimeoutExpired:
                srv.kill()
                sout = srv.communicate()[0]
    recs = [r for r in parse_json_lines(cli.stdout) if "test" in r]
    rec = recs[-1] if recs else {"error": (cli.stderr.strip() or "no result")[-200:]}
    rec.update(wall_s=round(wall, 3), client_cpu_pct=round(100 * rec.get("cpu_s", 0) / wall, 1),
               server_cpu_pct=round(100 * scpu / wall, 1), server=parse_json_lines(sout))
    if proxy_pid:
        rec["proxy_cpu_pct"] = round(100 * (cpu1 - cpu0) / wall, 1)
    rec["others_cpu_pct"] = round(100 * (busy - (cpu1 - cpu0) - scpu - rec.get("cpu_s", 0)) / wall, 1)
    if sample_memory and proxy_pid:
        rec.update(start_rss_kib=start_rss, start_pss_kib=start_pss, peak_rss_kib=peak["rss"],
                   peak_pss_kib=peak["pss"], peak_procs=peak["procs"])
    return rec


def resolve(args):
    """Proxy address and PID for ordinary and for FLAP traffic."""
    if args.kind == "none":
        return (SERVER, None), (FLAP_SERVER, None)
    pid = args.pid or listener_pid(args.proxy)
    if args.flap_proxy:
        fpid = args.flap_pid or listener_pid(args.flap_proxy)
        return (args.proxy, pid), (args.flap_proxy, fpid)
    if args.kind == "plain":
        return (args.proxy, pid), (None, None)  # a plain relay has one fixed destination
    return (args.proxy, pid), (args.proxy, pid)


def cmd_run(args):
    (proxy, pid), (fproxy, fpid) = resolve(args)
    (all0, _, steal0), t0 = cpu_totals(), time.time()
    if args.kind != "none" and not pid:
        print(f"warning: no process found listening on {args.proxy}: no memory or CPU figures", file=sys.stderr)
    base = {"name": args.name, "kind": args.kind, "proxy": args.proxy, "rep": args.rep}
    records = []
    if pid:
        rss, pss, n = tree_memory(pid)
        records.append(dict(base, test="idle_start", rss_kib=rss, pss_kib=pss, procs=n))
    for name, srv, cli, dest, mem in PLAN:
        if dest != "main" and not fproxy:
            continue
        if dest == "capture" and args.flap_proxy:
            continue  # a plain relay's fixed destination is the FLAP sink, not the capture server
        p, ppid = (fproxy, fpid) if dest == "flap" else (proxy, pid)
        target = {"main": SERVER, "flap": FLAP_SERVER, "capture": CAPTURE_SERVER}[dest]
        rec = run_one(args.kind, p, srv, cli, target, ppid, mem)
        records.append({**base, **rec, "test": name})
        brief = {k: rec[k] for k in ("MBps", "per_s", "median_us", "p99_us", "frames_per_s", "open", "sent", "read",
                                     "peak_rss_kib", "rewritten", "proxy_cpu_pct", "error") if k in rec}
        print(f"  {args.name} rep {args.rep} {name}: {brief}", file=sys.stderr)
        time.sleep(0.5)  # let closed connections wind down between tests
    if pid:
        rss, pss, n = tree_memory(pid)
        records.append(dict(base, test="idle_end", rss_kib=rss, pss_kib=pss, procs=n))
    all1, _, steal1 = cpu_totals()
    records.append(dict(base, test="meta", secs=round(time.time() - t0, 1), loadavg=read("/proc/loadavg").split()[0],
                        steal_pct=round(100 * (steal1 - steal0) / max(1, all1 - all0), 1)))
    with open(args.out, "a") as f:
        for r in records:
            f.write(json.dumps(r) + "\n")


def cmd_syscalls(args):
    """Counts the proxy's system calls (strace -c) while it relays 64 MiB each way
    and sets up 500 connections.  Slow under strace: counts only, no timing."""
    (proxy, pid), _ = resolve(args)
    if not pid:
        return
    rows = {}
    for label, srv, cli, unit in (("bulk", ["sink"], ["up", 64 << 20, 120], 64),
                                  ("bulk", ["source"], ["down", 64 << 20, 120], 64),
                                  ("setup", ["echo"], ["rate", 500, 1, 60], 500)):
        out = os.path.join(tempfile.gettempdir(), f"sockbench-strace-{os.getpid()}.txt")
        pids = sum((["-p", str(p)] for p in tree(pid)), [])
        st = subprocess.Popen(["strace", "-f", "-c", "-o", out] + pids, stderr=subprocess.DEVNULL)
        time.sleep(1)
        run_one(args.kind, proxy, srv, cli, SERVER, None, False)
        st.send_signal(signal.SIGINT)
        st.wait(timeout=30)
        for line in read(out).splitlines():  # % time, seconds, usecs/call, calls, [errors], syscall
            f = line.split()
            if len(f) >= 5 and f[0][0].isdigit() and f[-1] != "total":
                ok = int(f[3]) - (int(f[4]) if len(f) == 6 else 0)
                per = unit * (2 if label == "bulk" else 1)
                rows.setdefault(label, {})[f[-1]] = rows.get(label, {}).get(f[-1], 0) + ok / per
                rows.setdefault(label + "_failed", {"all": 0})["all"] += (int(f[3]) - ok) / per
        os.unlink(out)
    r1 = lambda d: {k: round(v, 1) for k, v in d.items()}
    rec = {"name": args.name, "kind": args.kind, "test": "syscalls",
           "per_mib": r1(rows["bulk"]), "per_mib_failed": round(rows["bulk_failed"]["all"], 1),
           "per_conn": r1(rows["setup"]), "per_conn_failed": round(rows["setup_failed"]["all"], 1)}
    with open(args.out, "a") as f:
        f.write(json.dumps(rec) + "\n")


# ---------- tables ----------

def fmt(vals, digits=0):
    vals = [v for v in vals if v is not None]
    if not vals:
        return "-"
    f = lambda x: f"{x:,.{digits}f}"
    m = statistics.median(vals)
    return f(m) if len(vals) == 1 else f"{f(m)} ({f(min(vals))}–{f(max(vals))})"


def cmd_table(args):
    recs = [json.loads(line) for line in open(args.file) if line.strip()]
    names = list(dict.fromkeys(r["name"] for r in recs))
    kinds = {r["name"]: r["kind"] for r in recs}

    def col(n, test, f, scale=1.0):
        """Values of field f (a key or a function of the record) over the runs of peer n."""
        get = f if callable(f) else (lambda r: r.get(f))
        vs = [get(r) for r in recs if r["name"] == n and r["test"] == test]
        return [v * scale for v in vs if v is not None]

    cell = lambda n, t, f, digits=0, scale=1.0: fmt(col(n, t, f, scale), digits)
    pair = lambda n, t1, t2, f, digits=0, scale=1.0: f"{cell(n, t1, f, digits, scale)} / {cell(n, t2, f, digits, scale)}"
    loadgen = lambda r: r.get("client_cpu_pct", 0) + r.get("server_cpu_pct", 0)
    server = lambda key: lambda r: (r.get("server") or [{}])[-1].get(key)
    growth = lambda m: lambda r: r[f"peak_{m}_kib"] - r[f"start_{m}_kib"] if f"peak_{m}_kib" in r else None
    per_conn = lambda r: (r["peak_pss_kib"] - r["start_pss_kib"]) / r["open"] if r.get("open") and "peak_pss_kib" in r else None
    mib = 1 / 1024
    label = lambda n: f"{n} ({kinds[n]})"
    # The proxy's CPU time per unit of work: on a machine shared with other programs this tells how much a
    # proxy costs better than its rate does, which also depends on how much CPU it was given.
    proxy_s = lambda r: r["proxy_cpu_pct"] * r["wall_s"] / 100 if "proxy_cpu_pct" in r else None
    per = lambda count, scale: lambda r: (proxy_s(r) / count(r) * scale
                                          if proxy_s(r) is not None and count(r) else None)
    cost_gb = per(lambda r: r.get("bytes", 0) / 1e9, 1)
    cost_conn = per(lambda r: r.get("ok", 0), 1e6)
    cost_trip = per(lambda r: r.get("round_trips", 0) * 21 / 20, 1e6)  # with the unmeasured warm-up trips
    cost_frame = per(lambda r: r.get("received", 0), 1e9)

    def table(title, head, row):
        print(f"\n### {title}\n")
        print("| peer | " + " | ".join(head) + " |")
        print("|---|" + "---|" * len(head))
        for n in names:
            print(f"| {label(n)} | " + " | ".join(row(n)) + " |")

    runs = ", ".join(f"{n} {len(col(n, 'up', 'MBps'))}" for n in names)
    print(f"Median over runs ({runs}); (min–max) in brackets. CPU % is of one core (the machine has 2); "
          "client+server is the load generator.")
    table("1. Bulk relay, one connection, 1 GiB each way (MB/s = 10^6 B/s)",
          ["client→server MB/s", "server→client MB/s", "CPU % proxy (up / down)", "CPU % client+server (up / down)",
           "proxy CPU s per GB (up / down)"],
          lambda n: [cell(n, "up", "MBps"), cell(n, "down", "MBps"), pair(n, "up", "down", "proxy_cpu_pct"),
                     pair(n, "up", "down", loadgen), pair(n, "up", "down", cost_gb, 2)])
    table("2. Connection setup: connect + handshake + 1-byte echo, then the server closes",
          ["sequential conn/s", "sequential median ms", "50 concurrent conn/s", "50 conc. median / p99 ms",
           "failed / not closed",
           "CPU % proxy (seq / 50)", "CPU % client+server (seq / 50)", "proxy CPU µs per connection (seq / 50)"],
          lambda n: [cell(n, "rate1", "per_s"), cell(n, "rate1", "median_ms", 3), cell(n, "rate50", "per_s"),
                     f"{cell(n, 'rate50', 'median_ms', 1)} / {cell(n, 'rate50', 'p99_ms', 1)}",
                     f"{fmt([a + b for a, b in zip(col(n, 'rate1', 'failed'), col(n, 'rate50', 'failed'))])} / "
                     f"{fmt([a + b for a, b in zip(col(n, 'rate1', 'unclosed'), col(n, 'rate50', 'unclosed'))])}",
                     pair(n, "rate1", "rate50", "proxy_cpu_pct"), pair(n, "rate1", "rate50", loadgen),
                     pair(n, "rate1", "rate50", cost_conn)])
    table("3. Round trip of a 100-byte echo, 20,000 round trips on one connection",
          ["median µs", "p99 µs", "CPU % proxy", "CPU % client+server", "proxy CPU µs per round trip"],
          lambda n: [cell(n, "lat", "median_us", 1), cell(n, "lat", "p99_us", 1), cell(n, "lat", "proxy_cpu_pct"),
                     cell(n, "lat", loadgen), cell(n, "lat", cost_trip, 1)])
    table("4. Memory of the proxy: RSS and PSS summed over its processes, MiB",
          ["processes idle / 1000 conns", "idle (fresh) RSS / PSS", "1000 idle conns peak RSS / PSS",
           "per conn KiB (PSS growth)", "conns still relaying after 3 s", "idle after the run RSS / PSS"],
          lambda n: [pair(n, "idle_start", "idle1000", lambda r: r.get("procs", r.get("peak_procs"))),
                     f"{cell(n, 'idle_start', 'rss_kib', 1, mib)} / {cell(n, 'idle_start', 'pss_kib', 1, mib)}",
                     f"{cell(n, 'idle1000', 'peak_rss_kib', 1, mib)} / {cell(n, 'idle1000', 'peak_pss_kib', 1, mib)}",
                     cell(n, "idle1000", per_conn, 1), cell(n, "idle1000", "alive_after_hold"),
                     f"{cell(n, 'idle_end', 'rss_kib', 1, mib)} / {cell(n, 'idle_end', 'pss_kib', 1, mib)}"])
    table(f"4b. Fast sender, slow reader ({SLOW_RATE >> 20} MiB/s for {SLOW_SECS} s, at most 1 GiB): "
          "what got in, what got out, and how much the proxy grew (MiB)",
          ["client→slow server: MB sent / read", "growth RSS / PSS", "server→slow client: MB sent / read",
           "growth RSS / PSS"],
          lambda n: [f"{cell(n, 'push', 'sent', 1, 1e-6)} / {cell(n, 'push', server('read'), 1, 1e-6)}",
                     f"{cell(n, 'push', growth('rss'), 1, mib)} / {cell(n, 'push', growth('pss'), 1, mib)}",
                     f"{cell(n, 'slowread', server('sent'), 1, 1e-6)} / {cell(n, 'slowread', 'read', 1, 1e-6)}",
                     f"{cell(n, 'slowread', growth('rss'), 1, mib)} / {cell(n, 'slowread', growth('pss'), 1, mib)}"])
    table(f"5. FLAP frames of 20 bytes through the proxy to/from {FLAP_SERVER}, 3,276 frames per write",
          ["client→server M frames/s", "server→client M frames/s", "bad frames", "CPU % proxy (up / down)",
           "CPU % client+server (up / down)", "proxy CPU ns per frame (up / down)"],
          lambda n: [cell(n, "flapup", "frames_per_s", 2, 1e-6), cell(n, "flapdown", "frames_per_s", 2, 1e-6),
                     fmt([a + b for a, b in zip(col(n, "flapup", "bad"), col(n, "flapdown", "bad"))]),
                     pair(n, "flapup", "flapdown", "proxy_cpu_pct"), pair(n, "flapup", "flapdown", loadgen),
                     pair(n, "flapup", "flapdown", cost_frame)])
    table(f"5b. Profile capture: a set-user-info request with a 400-byte profile to {CAPTURE_SERVER}, timed from "
          "the client's write to the last byte at the server, 5,000 requests, each followed by an ordinary "
          "frame of the same size",
          ["request median / p99 µs", "ordinary frame median / p99 µs", "rewritten / renumbered / bad frames",
           "CPU % proxy"],
          lambda n: [f"{cell(n, 'capture', 'median_us', 1)} / {cell(n, 'capture', 'p99_us', 1)}",
                     f"{cell(n, 'capture', 'plain_median_us', 1)} / {cell(n, 'capture', 'plain_p99_us', 1)}",
                     f"{cell(n, 'capture', 'rewritten')} / {cell(n, 'capture', 'renumbered')} / "
                     f"{cell(n, 'capture', 'bad')}",
                     cell(n, "capture", "proxy_cpu_pct")])
    sc = {r["name"]: r for r in recs if r["test"] == "syscalls"}
    if sc:
        top = lambda d: ", ".join(f"{k} {v:g}" for k, v in sorted(d.items(), key=lambda kv: -kv[1])[:4])
        names = [n for n in names if n in sc]
        table("6. The proxy's successful system calls (strace -c, counts only; failed calls such as EAGAIN apart)",
              ["per MiB relayed: total (failed): top calls", "per connection set up: total (failed): top calls"],
              lambda n: [f"{sum(sc[n]['per_mib'].values()):.0f} ({sc[n]['per_mib_failed']:g}): {top(sc[n]['per_mib'])}",
                         f"{sum(sc[n]['per_conn'].values()):.0f} ({sc[n]['per_conn_failed']:g}): "
                         f"{top(sc[n]['per_conn'])}"])
    meta = [r for r in recs if r["test"] == "meta"]
    others = [r for r in recs if r.get("others_cpu_pct") is not None]
    if meta:
        print(f"\nMachine during the runs: 1-minute load average {fmt([float(r['loadavg']) for r in meta], 2)}, "
              f"CPU steal {fmt([r['steal_pct'] for r in meta], 1)} %, {len(meta)} runs of "
              f"{fmt([r['secs'] for r in meta])} s; CPU % taken by other programs during a test "
              f"{fmt([r['others_cpu_pct'] for r in others])}.")
        busy = [r for r in others if r["others_cpu_pct"] > 25]
        if len(busy) > 20:
            print(f"Other programs took more than 25 % of a core during {len(busy)} of the {len(others)} tests.")
        elif busy:
            print("Tests during which other programs took more than 25 % of a core: " +
                  ", ".join(f"{r['name']} run {r['rep']} {r['test']} ({r['others_cpu_pct']:.0f} %)" for r in busy))
    if args.project in kinds:
        targets(args.project, col, per_conn, growth, {"gb": cost_gb, "conn": cost_conn, "trip": cost_trip})
    bad = [r for r in recs if "error" in r or r.get("complete") == 0 or r.get("acked") == 0]
    for r in bad:
        print(f"\nIncomplete: {r['name']} run {r['rep']} {r['test']}: {r.get('error', 'see the records')}")


def targets(me, col, per_conn, growth, cost):
    """Prints the proxy's targets with the medians of this records file and whether each is met, then the same
    comparisons in the proxy's CPU time per unit of work, which depend less on what else the machine runs."""
    med = lambda n, t, f, scale=1.0: statistics.median(col(n, t, f, scale)) if col(n, t, f) else None
    rows = []

    def check(what, value, goal, ok, unit, digits=0):
        shown = "-" if value is None else f"{value:,.{digits}f} {unit}"
        verdict = "-" if value is None or goal is None else ("met" if ok(value, goal) else "MISSED")
        rows.append((what, shown, "-" if goal is None else f"{goal:,.{digits}f} {unit}", verdict))

    at_least, at_most = (lambda v, g: v >= g), (lambda v, g: v <= g)
    for test, label in (("up", "client→server"), ("down", "server→client")):
        peer = med("danted", test, "MBps")
        check(f"bulk {label}, at least 2 × danted's", med(me, test, "MBps"), peer and 2 * peer, at_least, "MB/s")
    check("connections/s sequential, at least microsocks'", med(me, "rate1", "per_s"),
          med("microsocks", "rate1", "per_s"), at_least, "/s")
    peer = med("microsocks", "rate50", "per_s")
    check("connections/s 50 at once, at least 1.2 × microsocks'", med(me, "rate50", "per_s"), peer and 1.2 * peer,
          at_least, "/s")
    peer = med("microsocks", "lat", "median_us")
    check("100-byte round trip median, at most 0.8 × microsocks'", med(me, "lat", "median_us"), peer and 0.8 * peer,
          at_most, "µs", 1)
    check("100-byte round trip p99, at most microsocks'", med(me, "lat", "p99_us"), med("microsocks", "lat", "p99_us"),
          at_most, "µs", 1)
    for test, label in (("flapup", "client→server"), ("flapdown", "server→client")):
        check(f"FLAP frames {label}, at least 20 M/s", med(me, test, "frames_per_s"), 20e6, at_least, "frames/s")
    check("1000 idle connections: per connection (PSS growth)", med(me, "idle1000", per_conn), 16, at_most, "KiB", 1)
    check("1000 idle connections: peak RSS of the process", med(me, "idle1000", "peak_rss_kib", 1 / 1024),
          40e6 / (1 << 20), at_most, "MiB", 1)
    for test, label in (("push", "client→slow server"), ("slowread", "server→slow client")):
        check(f"fast sender, slow reader ({label}): RSS growth", med(me, test, growth("rss"), 1 / 1024),
              16e6 / (1 << 20), at_most, "MiB", 1)
    plain = med(me, "capture", "plain_median_us")
    check("profile capture median, within 10 µs of an ordinary frame's", med(me, "capture", "median_us"),
          plain and plain + 10, at_most, "µs", 1)
    plain = med(me, "capture", "plain_p99_us")
    check("profile capture p99, at most 2 × an ordinary frame's", med(me, "capture", "p99_us"), plain and 2 * plain,
          at_most, "µs", 1)
    for test, label in (("up", "client→server"), ("down", "server→client")):
        peer = med("danted", test, cost["gb"])
        check(f"CPU cost: bulk {label}, at most danted's / 1.2", med(me, test, cost["gb"]), peer and peer / 1.2,
              at_most, "s/GB", 2)
    for test, label in (("rate1", "sequential"), ("rate50", "50 at once")):
        check(f"CPU cost: connection setup {label}, at most microsocks'", med(me, test, cost["conn"]),
              med("microsocks", test, cost["conn"]), at_most, "µs", 0)
    check("CPU cost: 100-byte round trip, at most microsocks'", med(me, "lat", cost["trip"]),
          med("microsocks", "lat", cost["trip"]), at_most, "µs", 1)
    print(f"\n### Targets of {me} (medians of this file; 40 MB and 16 MB taken as 10^6 bytes)\n")
    print("| figure | measured | target | |")
    print("|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    for c in ("run", "syscalls"):
        p = sub.add_parser(c)
        p.add_argument("--name", required=True)
        p.add_argument("--kind", required=True, choices=["none", "plain", "socks4", "socks5"])
        p.add_argument("--proxy", default=SERVER)
        p.add_argument("--pid", type=int)
        p.add_argument("--flap-proxy")
        p.add_argument("--flap-pid", type=int)
        p.add_argument("--rep", type=int, default=1)
        p.add_argument("--out", required=True)
    tp = sub.add_parser("table")
    tp.add_argument("file")
    tp.add_argument("--project", help="the name of the proxy whose targets are checked")
    sub.add_parser("wait-listen").add_argument("addr")
    sub.add_parser("stop").add_argument("pid", type=int)
    args = ap.parse_args()
    if args.cmd == "run":
        cmd_run(args)
    elif args.cmd == "syscalls":
        cmd_syscalls(args)
    elif args.cmd == "table":
        cmd_table(args)
    elif args.cmd == "wait-listen":
        sys.exit(0 if wait_listen(args.addr) else 1)
    else:
        stop(args.pid)


if __name__ == "__main__":
    main()
