#!/usr/bin/env python3
"""torem watch --mqtt against torem-sim (3 devices at 9600, period 1 s) and a
mosquitto of its own on 127.0.0.1: the delay from a reading (its "time") to
its arrival at a subscriber (median, 99th percentile), the rounds' pacing with
and without publishing, and torem's CPU time and memory over a run with a
broker outage. It measures; it asserts nothing.

Usage: bench/mqtt_bench.py BUILD_DIR [SECONDS, default 600] [OUTAGE_START OUTAGE_SECONDS, default 240 60]
"""
import atexit
import datetime
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

build = sys.argv[1]
seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 600
outage_start = int(sys.argv[3]) if len(sys.argv) > 3 else 240
outage_seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 60
tool, sim_tool = f"{build}/torem", f"{build}/torem-sim"
devices = ["addr=3,baud=9600,name=TOREM3", "addr=7,baud=9600,name=TOREM7", "addr=12,baud=9600,name=TORE12"]
work = tempfile.mkdtemp(prefix="torem-mqtt-bench-")
started = []  # every child, ended at exit whatever happens


@atexit.register
def end_children():
    for p in started:
        if p.poll() is None:
            p.terminate()
            p.wait()
os.chmod(work, 0o777)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_sim(name):
    link = f"{work}/{name}"
    args = [sim_tool, "--link", link]
    for d in devices:
        args += ["--device", d]
    p = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
    started.append(p)
    p.stdout.readline()  # "ready PATH"
    return p, link


port = free_port()
with open(f"{work}/mosquitto.conf", "w") as f:
    # Sessions kept across the outage: the subscriber's queued readings survive the restart.
    f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence true\npersistence_location {work}/\n")


def start_broker():
    p = subprocess.Popen(["/usr/sbin/mosquitto", "-c", f"{work}/mosquitto.conf"], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    started.append(p)
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", port), 0.1).close()
            return p
        except OSError:
            time.sleep(0.01)
    raise SystemExit("mosquitto did not start")


broker = start_broker()
arrivals = {}  # payload -> arrival time (s since the epoch)
sub = subprocess.Popen(["mosquitto_sub", "-p", str(port), "-q", "1", "-c", "-i", "bench-sub", "-t", "torem/+/+/state",
                        "-F", "%U %p"], stdout=subprocess.PIPE, text=True)
started.append(sub)


def read_sub():
    for line in sub.stdout:
        stamp, payload = line.rstrip("\n").split(" ", 1)
        arrivals.setdefault(payload, float(stamp))


threading.Thread(target=read_sub, daemon=True).start()
time.sleep(0.5)

env = {"XDG_CONFIG_HOME": work, "HOME": work, "LANG": "C.UTF-8"}
common = ["watch", "--speed", "9600", "--address", "3,7,12", "--period", "1", "--json"]
sim_plain, link_plain = start_sim("plain")
sim_mqtt, link_mqtt = start_sim("mqtt")
plain = subprocess.Popen([tool] + common + ["--port", link_plain], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True, env=env)
published = subprocess.Popen([tool] + common + ["--port", link_mqtt, "--mqtt", f"mqtt://127.0.0.1:{port}"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
outputs = {"plain": [], "mqtt": []}
started += [plain, published]
for name, p in (("plain", plain), ("mqtt", published)):
    threading.Thread(target=lambda n=name, q=p: [outputs[n].append(l) for l in q.stdout], daemon=True).start()

ticks = os.sysconf("SC_CLK_TCK")
samples = []  # (seconds since start, cpu seconds, rss kB)
start = time.time()
outage_done = False
while time.time() - start < seconds:
    t = time.time() - start
    if broker and outage_start <= t < outage_start + outage_seconds:
        broker.send_signal(signal.SIGTERM)
        broker.wait()
        broker = None
    elif broker is None and t >= outage_start + outage_seconds:
        broker = start_broker()
    with open(f"/proc/{published.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / ticks
    rss = next(int(l.split()[1]) for l in open(f"/proc/{published.pid}/status") if l.startswith("VmRSS"))
    samples.append((t, cpu, rss))
    time.sleep(1)

for p in (plain, published):
    p.send_signal(signal.SIGTERM)
    p.wait()
time.sleep(2)
errors = published.stderr.read()
for p in (sub, sim_plain, sim_mqtt):
    p.send_signal(signal.SIGTERM)
    p.wait()
if broker:
    broker.send_signal(signal.SIGTERM)
    broker.wait()


def reading_time(line):
    stamp = line.split('"time":"', 1)[1].split('"', 1)[0]
    return datetime.datetime.fromisoformat(stamp).timestamp()


def rounds(lines):
    """Per round: the time from the first device's reading to the next round's,
    and the span from the first device's reading to the last's."""
    times = [reading_time(l) for l in lines if '"time"' in l]
    firsts = times[0::3]
    periods = [b - a for a, b in zip(firsts, firsts[1:])]
    spans = [times[i + 2] - times[i] for i in range(0, len(times) - 2, 3)]
    return periods, spans


def pct(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]


outage = (outage_start, outage_start + outage_seconds)
delays_live, delays_queued = [], []
for line in outputs["mqtt"]:
    payload = line.rstrip("\n")
    if payload not in arrivals:
        continue
    t = reading_time(payload)
    d = (arrivals[payload] - t) * 1000
    (delays_queued if outage[0] - 1 <= t - start <= outage[1] + 31 else delays_live).append(d)
readings = [l for l in outputs["mqtt"] if '"code"' not in l]  # a failed reading is no state
lost = sum(1 for l in readings if l.rstrip("\n") not in arrivals)

print(f"run {seconds} s, broker down from {outage[0]} s for {outage_seconds} s; 3 devices at 9600, period 1 s")
failed = {n: sum('"code"' in l for l in outputs[n]) for n in outputs}
print(f"lines printed: {len(outputs['mqtt'])} with --mqtt ({failed['mqtt']} failed readings), "
      f"{len(outputs['plain'])} without ({failed['plain']} failed); readings not received by the subscriber: {lost}")
print(f"delay reading -> subscriber, broker up: median {statistics.median(delays_live):.2f} ms, "
      f"p99 {pct(delays_live, 0.99):.2f} ms, max {max(delays_live):.2f} ms over {len(delays_live)} "
      "(reading times have 1 ms resolution)")
if delays_queued:
    print(f"readings around the outage: {len(delays_queued)}, delivered {max(delays_queued) / 1000:.1f} s after "
          "reading at most")
for name in ("plain", "mqtt"):
    periods, spans = rounds(outputs[name])
    print(f"{name:6s} round period median {statistics.median(periods):.4f} s p99 {pct(periods, 0.99):.4f} s; "
          f"exchange span of a round median {statistics.median(spans) * 1000:.1f} ms p99 {pct(spans, 0.99) * 1000:.1f} ms")
pp, ps = rounds(outputs["plain"])
mp, ms = rounds(outputs["mqtt"])
print(f"ratio with/without publishing: round period {statistics.median(mp) / statistics.median(pp):.4f}, "
      f"exchange span {statistics.median(ms) / statistics.median(ps):.4f}")
cpu_total = samples[-1][1]
print(f"torem --mqtt CPU: {cpu_total:.2f} s over {samples[-1][0]:.0f} s ({100 * cpu_total / samples[-1][0]:.2f} %)")
rss = [s[2] for s in samples]
print(f"torem --mqtt RSS: start {rss[2]} kB, max {max(rss)} kB, end {rss[-1]} kB")
print("stderr of torem --mqtt:\n" + errors)
subprocess.run(["rm", "-rf", work])
