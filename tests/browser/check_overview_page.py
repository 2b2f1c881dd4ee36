#!/usr/bin/env python3
"""The overview page in a headless browser.

Makes a busy capture and a description whose message name is hostile HTML,
exports the page, loads it in Debian's chromium and checks from the DOM it
builds: the page's script ran and nothing else did, no console error, the
statistics table equals the statistics CSV, each load chart's intervals equal
the load series written at the page's interval, and the facts and trace rows
equal the statistics' counts. Leaves overview.png (1400 px wide) in FOLDER.
Exits 77 (skipped) without chromium.
"""
import argparse
import csv
import html.parser
import os
import re
import shutil
import subprocess
import sys

HOSTILE_NAME = "<script>document.body.dataset.injected=1</script><b>&amp</b>'x"


class PageReader(html.parser.HTMLParser):
    """The parts of the dumped DOM the checks compare."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = {}
        self.body = {}
        self.facts = {}
        self.charts = []
        self.traces = []
        self.headers = []
        self.rows = []
        self._in_stats = False
        self._row = None
        self._cell = None
        self._fact = None

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "html":
            self.root = attributes
        elif tag == "body":
            self.body = attributes
        elif tag == "svg" and attributes.get("class") == "load-chart":
            self.charts.append(attributes)
        elif tag == "path" and attributes.get("class") == "trace":
            self.traces.append(attributes)
        elif tag == "table" and attributes.get("class") == "stats":
            self._in_stats = True
        elif tag == "tr":
            self._row = []
            self._fact = attributes.get("data-fact")
        elif tag in ("td", "th") and self._row is not None:
            self._cell = ""

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None:
            self._row.append(self._cell)
            self._cell = None
        elif tag == "tr" and self._row is not None:
            if self._fact:
                self.facts[self._fact] = self._row[-1]
            elif self._in_stats and not self.headers:
                self.headers = self._row
            elif self._in_stats:
                self.rows.append(self._row)
            self._row = None
            self._fact = None
        elif tag == "table":
            self._in_stats = False


def run(command, **more):
    return subprocess.run(command, capture_output=True, text=True, check=False, **more)


def chromium(arguments, folder):
    # A profile of its own in the folder, so that runs never meet another's.
    command = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
               "--user-data-dir=" + os.path.join(folder, "profile"), "--enable-logging=stderr", "--v=0"]
    return run(command + arguments, timeout=120)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exporter", required=True)
    parser.add_argument("--maker", required=True)
    parser.add_argument("--folder", required=True)
    options = parser.parse_args()
    if shutil.which("chromium") is None:
        print("chromium (Debian package chromium) is not installed")
        return 77
    folder = os.path.abspath(options.folder)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    capture = os.path.join(folder, "busy.DT")
    page = os.path.join(folder, "overview.html")
    description = os.path.join(folder, "busy.dbc")
    failures = []

    def check(condition, what):
        if not condition:
            failures.append(what)

    made = run([options.maker, capture])
    if made.returncode != 0:
        print("make-busy-capture failed:", made.stderr)
        return 1
    with open(description, "w", encoding="utf-8") as text:
        text.write("BO_ 256 " + HOSTILE_NAME + ": 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" ECU\n")
    exported = run([options.exporter, "--dbc", description, capture, page])
    if exported.returncode != 0:
        print("the page's export failed:", exported.stderr)
        return 1
    check(os.path.getsize(page) <= 2 * 1024 * 1024, "the page is larger than 2 MB")

    dumped = chromium(["--dump-dom", "file://" + page], folder)
    check(dumped.returncode == 0, "chromium --dump-dom failed: " + dumped.stderr[-2000:])
    errors = [line for line in dumped.stderr.splitlines()
              if "CONSOLE" in line or "Uncaught" in line]
    check(not errors, "console messages: " + "\n".join(errors))
    reader = PageReader()
    reader.feed(dumped.stdout)
    check(reader.root.get("data-loaded") == "yes", "the page's script did not run")
    check("data-injected" not in reader.body, "a message name ran as a script")

    # The page's interval, for the load series to be written at.
    intervals = {chart.get("data-interval-us") for chart in reader.charts}
    check(len(reader.charts) == 2 and len(intervals) == 1, "not one CAN and one LIN chart of one interval")
    if failures:
        print("\n".join(failures))
        return 1
    microseconds = int(intervals.pop())
    seconds = "%d.%04d" % (microseconds // 1_000_000, microseconds % 1_000_000 // 100)
    statistics = os.path.join(folder, "statistics.csv")
    series = os.path.join(folder, "series.csv")
    counted = run([options.exporter, "--stats", "--dbc", description, "--series", series, "--interval", seconds,
                   capture, statistics])
    if counted.returncode != 0:
        print("the statistics failed:", counted.stderr)
        return 1
    with open(statistics, newline="", encoding="utf-8") as text:
        table = list(csv.reader(text))
    with open(series, newline="", encoding="utf-8") as text:
        intervals = list(csv.reader(text))

    # Every row fits on this page: the table is the CSV's, cell for cell.
    check(reader.headers == table[0], "the table's titles differ: %s" % reader.headers)
    check(reader.rows == table[1:], "the table's rows differ from the statistics CSV")
    check(any(row[-1] == HOSTILE_NAME for row in reader.rows), "the hostile message name is not shown as text")
    titles = table[0]
    for row in table[1:]:
        for title in ("missing", "late"):
            value = row[titles.index(title)]
            if value not in ("", "0"):
                check(("<td class=\"warn\">%s</td>" % value) in dumped.stdout, "a %s count is not marked" % title)

    for chart in reader.charts:
        port = chart["data-port"]
        rows = [row[1:] for row in intervals[1:] if row[0] == port]
        shown = list(zip(chart["data-start"].split(" "), chart["data-frames"].split(" "),
                         chart["data-bits"].split(" "), chart["data-load"].split(" ")))
        check([list(row) for row in shown] == rows, "the %s chart's intervals differ from the series" % port)

    summary = {(row[0], row[1]): row for row in table[1:]}
    frames = titles.index("frames")
    check(reader.facts.get("can_frames") == summary[("can", "all")][frames], "CAN frames differ")
    check(reader.facts.get("lin_frames") == summary[("lin", "all")][frames], "LIN frames differ")
    check(reader.facts.get("overruns") == summary[("capture", "all")][titles.index("overruns")], "overruns differ")
    check(len(reader.traces) == len(table) - 4, "not one trace row per identifier")
    for trace in reader.traces:
        row = summary.get((trace["data-port"], trace["data-identifier"]))
        check(row is not None and row[frames] == trace["data-frames"],
              "trace row %s differs" % trace["data-identifier"])

    picture = os.path.join(folder, "overview.png")
    shot = chromium(["--screenshot=" + picture, "--window-size=1400,2000", "file://" + page], folder)
    check(shot.returncode == 0 and os.path.exists(picture), "no screenshot: " + shot.stderr[-2000:])
    if os.path.exists(picture):
        with open(picture, "rb") as image:
            check(image.read(8) == b"\x89PNG\r\n\x1a\n", "the screenshot is no PNG")

    if failures:
        print("\n".join(failures))
        return 1
    print("page checked in chromium; screenshot at", picture)
    return 0


if __name__ == "__main__":
    sys.exit(main())
