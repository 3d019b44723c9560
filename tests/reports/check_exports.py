#!/usr/bin/env python3
"""The page and the data of the day held against the reports of the same run.

    check_exports.py TVXS FIXTURE_DIR [LOG ...]

Runs TVXS with --html --json on the log of every fixture, on each LOG, on a day of
60,000 sessions and files, and on a log of hostile addresses and file
names, each in a scratch directory; reads the four text reports (code page
437) back into their figures, parses stat.json with the json module and
stat.html with html.parser, and checks that all three show the same figures,
that the page cuts its two tables where it says, that every text from the log
is the log's bytes decoded (as code points in the data, as a console's glyphs
on the page) and that nothing in the page is markup the log put there. A run
without the options is held to the same four reports, byte for byte, and to
writing neither file. Prints "N passed, N failed".
"""
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

PAGE_ROWS = 10000
# What a console shows for the control bytes 0x00..0x1F and 0x7F; the code
# page of Python gives their code points instead.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
DATE = re.compile(r" on \d\d [A-Z][a-z][a-z] [ \d]{4} ■")


def glyphs(raw):
    """The bytes `raw` as a DOS console shows them."""
    return "".join(
        CONTROL_GLYPHS[b] if b < 0x20 else "⌂" if b == 0x7F else bytes([b]).decode("cp437") for b in raw
    )


def shown(text):
    """A text of a report, decoded from its code page, as the page shows it."""
    return glyphs(text.encode("cp437"))


def report_lines(directory, name):
    with open(os.path.join(directory, name), "rb") as stream:
        text = stream.read().decode("cp437")
    assert "\n" not in text.replace("\r\n", ""), name + ": a line end that is not CR LF"
    return text.split("\r\n")


# ------------------------------------------------------------ the text reports


def parse_stat1(directory):
    row = re.compile(r"^║(.*?) *│ (.)(.)(.) ║ (\S+)-(\S+) ║ *(-?\d+)│ *(-?\d+)║ *(-?\d+)║ *(-?\d+)║ │$")
    sessions = []
    for line in report_lines(directory, "stat.1")[5:]:
        match = row.match(line)
        if match:
            g = match.groups()
            sessions.append([g[0], g[1], g[2], g[3], g[4], g[5]] + [int(v) for v in g[6:]])
    return sessions


def parse_stat2(directory):
    """The link rows, the indexes of the rows that a zone's rule precedes, and
    the five rows of the totals as their texts."""
    row = re.compile(
        r"^║(.*?) *│(\d+:\d+:\d+)│(\d+)/(\d+)║(.)(.)║ *(-?\d+)│ *(-?\d+)║ *(\d+)│ *(\d+)│ *(\d+)│ *(\d+)║ │$"
    )
    total = re.compile(
        r"^║(Receive, bytes |Send, bytes    |Sessions, ##   |Time Online    |Average CPS, ##)║ *(\S*)║"
        r" *(-?\d+|-?\d+:\d+:\d+)│(.*?) *║ *(-?\d+|-?\d+:\d+:\d+)│(.*?) *(?:╟─┐|║ │)$"
    )
    links, zone_starts, totals = [], [], {}
    rule_before = False
    for line in report_lines(directory, "stat.2"):
        match = row.match(line)
        if match:
            g = match.groups()
            links.append([g[0], g[1], int(g[2]), int(g[3]), g[4], g[5]] + [int(v) for v in g[6:]])
            if rule_before:
                zone_starts.append(len(links) - 1)
            rule_before = False
        elif line.startswith("╟────"):
            rule_before = True
        match = total.match(line)
        if match:
            totals[TOTAL_ROWS[match.group(1).strip()]] = list(match.groups()[1:])
    return links, zone_starts, totals


TOTAL_ROWS = {
    "Receive, bytes": "received",
    "Send, bytes": "sent",
    "Sessions, ##": "sessions",
    "Time Online": "online",
    "Average CPS, ##": "avgCps",
}
HALF_HOUR = {"·": "00", "▐": "01", "▌": "10", "█": "11"}


def parse_stat3(directory):
    lines = report_lines(directory, "stat.3")
    grid, chart, busy = [], [], []
    for line in lines:
        match = re.match(r"^ ║(.*?) *║([·▌▐█]{48})║ │$", line)
        if match:
            grid.append([match.group(1), "".join(HALF_HOUR[c] for c in match.group(2))])
        match = re.match(r"^ *(?:└─+)?(\d+)%║([·▌▐█]{48})║ │$", line)
        if match:
            chart.append(match.group(2))
        match = re.match(r"^║ +(\d+)%│ ([·▄█]{48}) │> ?(\d+) of 30 min║ │$", line)
        if match:
            busy.append((int(match.group(3)) // 3, match.group(2)))
    return grid, chart, busy


def parse_stat4(directory):
    side = r"(?: (.) │(.*?) *│ *(-?\d+)│ *(-?\d+)|   │ {15}│ {11}│ {5})"
    row = re.compile("^║" + side + "║" + side + "║$")
    groups = []
    for line in report_lines(directory, "stat.4"):
        match = re.match(r"^ {25}Address: (.*?) *$", line)
        if match:
            groups.append({"address": match.group(1), "sent": [], "received": []})
            continue
        match = row.match(line)
        if match:
            g = match.groups()
            if g[0] is not None:
                groups[-1]["sent"].append([g[0], g[1], int(g[2]), int(g[3])])
            if g[4] is not None:
                groups[-1]["received"].append([g[4], g[5], int(g[6]), int(g[7])])
    return groups


# ------------------------------------------------------------ the page


class Page(html.parser.HTMLParser):
    """The tables of each section as rows of cell texts, the fold labels, the
    paragraphs of the cut, and every tag."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = set()
        self.section = None
        self.tables = {}
        self.row_classes = {}
        self.labels = []
        self.cuts = {}
        self.svg_texts = {}
        self.row = None
        self.cell = None
        self.label = None
        self.cut = None
        self.svg_text = None

    def handle_starttag(self, tag, attributes):
        self.tags.add(tag)
        attributes = dict(attributes)
        if tag == "section":
            self.section = attributes.get("id")
        elif tag == "table":
            self.tables.setdefault(self.section, []).append([])
            self.row_classes.setdefault(self.section, []).append([])
        elif tag == "tr":
            self.row = []
            self.row_classes[self.section][-1].append(attributes.get("class"))
        elif tag in ("td", "th"):
            self.cell = ""
        elif tag == "label":
            self.label = ""
        elif tag == "p" and attributes.get("class") == "cut":
            self.cut = ""
        elif tag == "text":
            self.svg_text = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr":
            self.tables[self.section][-1].append(self.row)
        elif tag == "label":
            self.labels.append(self.label)
            self.label = None
        elif tag == "p" and self.cut is not None:
            self.cuts[self.section] = self.cut
            self.cut = None
        elif tag == "text":
            self.svg_texts.setdefault(self.section, []).append(self.svg_text)
            self.svg_text = None

    def handle_data(self, data):
        for name in ("cell", "label", "cut", "svg_text"):
            if getattr(self, name) is not None:
                setattr(self, name, getattr(self, name) + data)


PAGE_TAGS = {
    "html", "head", "meta", "link", "title", "style", "body", "header", "h1", "h2", "small", "p", "nav", "a",
    "section", "div", "table", "thead", "tbody", "tr", "th", "td", "svg", "text", "line", "rect", "input",
    "label", "span", "footer",
}


def parse_page(directory):
    with open(os.path.join(directory, "stat.html"), "rb") as stream:
        text = stream.read().decode("utf-8")
    page = Page()
    page.feed(text)
    page.close()
    return page, text


# ------------------------------------------------------------ checks


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, condition, detail=""):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print("FAILED " + name + (": " + str(detail)[:600] if detail else ""))


def run(tvxs, directory, *arguments):
    return subprocess.run([tvxs, *arguments], cwd=directory, capture_output=True).returncode


def cell_rows(table):
    return [row for row in table if row and all(c is not None for c in row)][1:]


def check_day(checks, tvxs, log, name, log_bytes=None):
    """Runs one log both ways; returns the data and the page for more checks."""
    work = tempfile.mkdtemp(prefix="tvxs-exports-")
    plain, both = os.path.join(work, "plain"), os.path.join(work, "both")
    for directory in (plain, both):
        os.mkdir(directory)
        if log_bytes is None:
            shutil.copy(log, os.path.join(directory, "torvex.log"))
        else:
            with open(os.path.join(directory, "torvex.log"), "wb") as stream:
                stream.write(log_bytes)
    status_plain = run(tvxs, plain)
    status_both = run(tvxs, both, "--json", "--html")
    checks.check(name + ": the same status", status_plain == status_both, (status_plain, status_both))
    checks.check(name + ": no page or data unasked", sorted(os.listdir(plain)) == sorted(
        ["torvex.log", "stat.1", "stat.2", "stat.3", "stat.4"]), os.listdir(plain))
    for report in ("stat.1", "stat.2", "stat.3", "stat.4"):
        texts = ["\r\n".join(DATE.sub(" on DATE ■", l) for l in report_lines(d, report)) for d in (plain, both)]
        checks.check(name + ": " + report + " unchanged by the options", texts[0] == texts[1])

    with open(os.path.join(both, "stat.json"), "rb") as stream:
        raw = stream.read()
    try:
        data = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        checks.check(name + ": stat.json is JSON in UTF-8", False, error)
        return None, None, both
    page, page_text = parse_page(both)

    sessions = parse_stat1(both)
    checks.check(name + ": sessions", data["sessions"] == sessions, (data["sessions"][:3], sessions[:3]))
    links, zone_starts, totals = parse_stat2(both)
    checks.check(name + ": links", data["links"] == links, (data["links"][:3], links[:3]))
    shown_totals = {}
    for key, measure in data["totals"].items():
        values = [str(measure.get(f, "")) for f in ("total", "champion", "championAddress", "looser", "looserAddress")]
        shown_totals[key] = values
    checks.check(name + ": totals", shown_totals == totals, (shown_totals, totals))
    grid, chart, busy = parse_stat3(both)
    checks.check(name + ": grid", data["grid"] == grid, (data["grid"][:2], grid[:2]))
    levels = data["chart"]["levels"]
    drawn = [
        "".join(
            {(False, False): "·", (False, True): "▐", (True, False): "▌", (True, True): "█"}[
                (levels[2 * j] >= level, levels[2 * j + 1] >= level)
            ]
            for j in range(48)
        )
        for level in range(10, 0, -1)
    ]
    checks.check(name + ": chart levels", drawn == chart, (drawn, chart))
    peak = data["chart"]["peak"]
    checks.check(
        name + ": chart counts",
        peak == max(data["chart"]["online"] + [0])
        and levels == [count * 10 // (peak or 1) for count in data["chart"]["online"]]
        and data["chart"]["online"] == [sum(int(row[1][q]) for row in data["grid"]) for q in range(96)],
    )
    minutes = data["busyMinutes"]
    busy_drawn = [
        (n, "".join("·" if f <= 3 * n else "▄" if f == 3 * n + 1 else "█" for f in minutes)) for n in range(9, -1, -1)
    ]
    checks.check(name + ": busy minutes", busy_drawn == busy, (minutes, busy))
    files = parse_stat4(both)
    by_direction = [
        {
            "address": group["address"],
            "sent": [row[1:] for row in group["files"] if row[0] == "out"],
            "received": [row[1:] for row in group["files"] if row[0] == "in"],
        }
        for group in data["files"]
    ]
    checks.check(name + ": files", by_direction == files, (data["files"][:1], files[:1]))
    checks.check(name + ": files' directions", all(row[0] in ("out", "in") for g in data["files"] for row in g["files"]))

    # The page: the same figures, its texts as a console shows them.
    checks.check(name + ": the page's tags", page.tags <= PAGE_TAGS, page.tags - PAGE_TAGS)
    checks.check(name + ": nothing fetched", not re.search(r"(src|href)=\"(?!#|data:)", page_text))
    page_totals = cell_rows(page.tables["totals"][0])
    expected_totals = [
        [label, values[0], values[1], shown(values[2]), values[3], shown(values[4])]
        for label, values in zip(TOTAL_ROWS, (totals[key] for key in TOTAL_ROWS.values()))
    ]
    checks.check(name + ": the page's totals", page_totals == expected_totals, (page_totals, expected_totals))
    page_links = cell_rows(page.tables["links"][0])
    expected_links = [
        [shown(l[0]), l[1], str(l[2]), str(l[3]), l[4] + l[5]] + [str(v) for v in l[6:]] for l in links
    ]
    checks.check(name + ": the page's links", page_links == expected_links, (page_links[:2], expected_links[:2]))
    classes = page.row_classes["links"][0][1:]
    checks.check(name + ": the page's zones", [i for i, c in enumerate(classes) if c == "zone"] == zone_starts,
                 (classes, zone_starts))
    page_sessions = cell_rows(page.tables["sessions"][0])
    expected_sessions = [
        [shown(s[0]), s[1] + s[2] + s[3], s[4] + "-" + s[5]] + [str(v) for v in s[6:]] for s in sessions[:PAGE_ROWS]
    ]
    checks.check(name + ": the page's sessions", page_sessions == expected_sessions,
                 (page_sessions[:2], expected_sessions[:2]))
    left = len(sessions) - PAGE_ROWS
    cut = page.cuts.get("sessions")
    checks.check(name + ": the sessions' cut", (cut is None) if left <= 0 else (cut is not None and cut.startswith(
        "%d more sessions are left out" % left)), cut)
    grid_labels = page.svg_texts.get("graph", [])
    checks.check(name + ": the grid's addresses", [t for t in grid_labels if not t.isdigit() and "%" not in t]
                 == [shown(row[0]) for row in grid], grid_labels)
    expected_groups, rows_left, rows_shown = [], 0, 0
    for group in files:
        rows = max(len(group["sent"]), len(group["received"]))
        taken = min(rows, PAGE_ROWS - rows_shown)
        rows_shown += taken
        rows_left += rows - taken
        if taken == 0:
            continue
        table = []
        for i in range(taken):
            row = []
            for side in (group["sent"], group["received"]):
                row += [side[i][0], shown(side[i][1]), str(side[i][2]), str(side[i][3])] if i < len(side) else [""] * 4
            table.append(row)
        expected_groups.append(table)
    page_groups = [cell_rows(table) for table in page.tables.get("files", [])]
    checks.check(name + ": the page's files", page_groups == expected_groups, (page_groups[:1], expected_groups[:1]))
    checks.check(name + ": the files' labels", [l.split(": ")[0] for l in page.labels][: len(expected_groups)]
                 == [shown(g["address"]) for g in files][: len(expected_groups)], page.labels[:3])
    cut = page.cuts.get("files")
    checks.check(name + ": the files' cut", (cut is None) if rows_left == 0 else (cut is not None and cut.startswith(
        "%d more rows of files are left out" % rows_left)), cut)
    return data, page, both


def busy_day(sessions):
    """A long-layout log of `sessions` sessions of 210 addresses, a file each
    way: more rows than the page shows, and more rows of sessions than the
    data hands on at a time while the log is read."""
    lines = []
    for i in range(sessions):
        hour, minute = (i // 60) % 24, i % 60
        lines.append("+ 05 Mar %02d:%02d:00 TVXL Connect 33600/ARQ" % (hour, minute))
        lines.append(": 05 Mar %02d:%02d:01 TVXL Address:2:50%02d/%d" % (hour, minute, i % 30, i % 7))
        for k in range(1):
            lines.append("* 05 Mar %02d:%02d:02 TVXL Z-sent %db OUT%05d%d.PKT cps:%d" % (hour, minute, 100 + i, i, k, 900 + k))
            lines.append("* 05 Mar %02d:%02d:03 TVXL H-recv %db IN%05d%d.TIC cps:%d" % (hour, minute, 200 + i, i, k, 1200))
        lines.append("+ 05 Mar %02d:%02d:30 TVXL Session ok" % (hour, minute))
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


HOSTILE_TEXTS = [
    b"<script>alert(1)</script>",
    b"a&b\"c'd&amp;",
    b"\x01\x07\x1b\x7f\\x",
    b"\x80\xb3\xba\xdb\xfe\xff",
    b"</td></tr><img/src=x>",
    b"\\u0041\"},{",
]


def hostile_day():
    lines = []
    for i, text in enumerate(HOSTILE_TEXTS):
        lines.append(b"+ 05 Mar 1%d:00:00 TVXL Connect 9600/ARQ" % i)
        lines.append(b": 05 Mar 1%d:00:01 TVXL Address:" % i + text)
        lines.append(b"* 05 Mar 1%d:00:02 TVXL Z-sent 1000b " % i + text + b" cps:500")
        lines.append(b"+ 05 Mar 1%d:00:30 TVXL Session ok" % i)
    return b"\r\n".join(lines) + b"\r\n"


def check_hostile(checks, tvxs):
    data, page, directory = check_day(checks, tvxs, None, "hostile", hostile_day())
    if data is None:
        return
    decoded = sorted(text.decode("cp437") for text in HOSTILE_TEXTS)
    checks.check("hostile: addresses decoded", sorted(row[0] for row in data["links"]) == decoded,
                 [row[0] for row in data["links"]])
    names = sorted(f[2] for group in data["files"] for f in group["files"])
    checks.check("hostile: names decoded", names == decoded, names)
    on_page = sorted(glyphs(text) for text in HOSTILE_TEXTS)
    checks.check("hostile: the page's addresses", sorted(row[0] for row in cell_rows(page.tables["links"][0])) == on_page)
    with open(os.path.join(directory, "stat.json"), "rb") as stream:
        raw = stream.read()
    checks.check("hostile: no raw control byte in the data", not re.search(rb"[\x00-\x09\x0b-\x1f\x7f]", raw))
    checks.check("hostile: the page's tags", "script" not in page.tags and "img" not in page.tags, page.tags)


def main():
    tvxs, fixtures = os.path.abspath(sys.argv[1]), sys.argv[2]
    checks = Checks()
    for name in sorted(os.listdir(fixtures)):
        log = os.path.join(fixtures, name, "torvex.log")
        if os.path.isfile(log):
            check_day(checks, tvxs, log, name)
    for log in sys.argv[3:]:
        check_day(checks, tvxs, log, log)
    check_day(checks, tvxs, None, "busy day", busy_day(60000))
    check_hostile(checks, tvxs)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
