"""The timings and the memory of bench/python: python_bench.py FOLDER PAIRS,
FOLDER holding bench.DT and its bench.csv and bench.log exports."""
import gc
import statistics
import subprocess
import sys
import time

folder, pairs = sys.argv[1], int(sys.argv[2])
capture, csv, log = f"{folder}/bench.DT", f"{folder}/bench.csv", f"{folder}/bench.log"


def timed(work) -> float:
    gc.collect()
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def paired(label: str, ours, theirs) -> None:
    """Alternating runs of both; the medians and the ratio of theirs to ours."""
    ours_times, their_times = [], []
    for _ in range(pairs):
        ours_times.append(timed(ours))
        their_times.append(timed(theirs))
    mine, other = statistics.median(ours_times), statistics.median(their_times)
    print(f"{label}: {mine:.3f} s against {other:.3f} s, {other / mine:.1f} x "
          f"(each of {pairs} pairs: {', '.join(f'{b / a:.1f}' for a, b in zip(ours_times, their_times))})")


def read_records() -> None:
    import morvatix
    morvatix.read_records(capture)


def read_csv() -> None:
    import pandas
    pandas.read_csv(csv)


def count(reader) -> int:
    return sum(1 for _ in reader)


def main() -> None:
    import can
    import morvatix
    rows = len(morvatix.read_records(capture))
    print(f"capture: {rows} records")
    memory()  # first, while this process is small
    paired("read_records against pandas.read_csv of the CSV", read_records, read_csv)
    paired("can.LogReader on the capture against on the .log",
           lambda: count(can.LogReader(capture)), lambda: count(can.LogReader(log)))


# Peak resident memory of one read in a process of its own, from the kernel's high-water mark of this process
# (ru_maxrss would carry the parent's over from before the exec).
PROBE = """
import sys

def high_water():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM:"))

import morvatix
before = high_water()
table = morvatix.read_records(sys.argv[1])
print(before, high_water(), int(table.memory_usage(deep=True).sum()))
"""


def memory() -> None:
    before, after, size = map(int, subprocess.run([sys.executable, "-c", PROBE, capture], capture_output=True,
                                                  text=True, check=True).stdout.split())
    peak = after - before
    limit = 1.5 * size + 50e6
    print(f"read_records peak memory: {peak / 1e6:.0f} MB over the {before / 1e6:.0f} MB after the imports; "
          f"DataFrame {size / 1e6:.0f} MB; limit 1.5 x DataFrame + 50 MB = {limit / 1e6:.0f} MB: "
          f"{'within' if peak <= limit else 'OVER'}")


if __name__ == "__main__":
    main()
