#!/usr/bin/env python3
"""Summary of one benchmark run against the targets.

Reads the JSON files that scripts/bench.sh wrote into RESULTS (one per
benchmark binary, with median aggregates, and compare_decimal.json) and prints
one line per path: the measured median, the target, the ratio to the floor it
is compared with, and whether the target is met.

usage: summary.py RESULTS
"""
import json
import pathlib
import statistics
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

# The PDF writer the program had before its own, on cairo 1.16, measured on
# this machine (15 cores, load average 27 to 39) on the day it was replaced:
# BM_PdfBatch/threads:0 (8 threads), the median of 5; pdf_batch_memory of
# 1 000 PDFs, the median of 3 runs (23.8, 25.0 and 27.4 MB).
# Used when the run did not measure that writer itself (FAKTURI_CAIRO_BUILD
# in scripts/bench.sh).
CAIRO_PDFS_PER_S = 448.0
CAIRO_BATCH_PEAK_MB = 25.0


def cairo_figures(folder):
    """The cairo writer's PDFs per second on every core and its batch's peak
    memory: as this run measured them where it did (the medians of its
    rounds), else the figures recorded; and the words that say which."""
    rate, peak, said = CAIRO_PDFS_PER_S, CAIRO_BATCH_PEAK_MB, "recorded"
    rates = []
    for path in sorted(pathlib.Path(folder).glob("cairo-reports-*.json")):
        for run in json.loads(path.read_text(encoding="utf-8")).get("benchmarks", []):
            if (run.get("run_name") == "BM_PdfBatch/threads:0/real_time"
                    and run.get("aggregate_name") == "median"):
                rates.append(run["pdfs_per_s"])
    peaks = [json.loads(path.read_text(encoding="utf-8"))["peak_rss_mb"]
             for path in sorted(pathlib.Path(folder).glob("cairo-pdf_batch_memory-*.json"))]
    if rates:
        rate, said = statistics.median(rates), "in this run"
    if peaks:
        peak, said = statistics.median(peaks), "in this run"
    return rate, peak, said


def load(folder):
    """Median aggregates by benchmark name: (seconds, counters), or None if it
    failed. A benchmark that runs once (Repetitions(1)) has no aggregates: its
    one run stands for its median."""
    medians = {}
    single = {}
    for path in sorted(pathlib.Path(folder).glob("*_bench.json")):
        text = path.read_text(encoding="utf-8")
        # A binary whose benchmarks BENCH_FILTER left out writes no results.
        if not text.strip():
            continue
        for run in json.loads(text).get("benchmarks", []):
            name = run.get("run_name", run["name"])
            if run.get("error_occurred"):
                medians[name] = None
            elif run.get("aggregate_name") == "median" or (
                    run.get("run_type") == "iteration" and run.get("repetitions") == 1):
                counters = {k: v for k, v in run.items() if isinstance(v, (int, float))}
                counters["cpu_seconds"] = run["cpu_time"] * UNITS[run["time_unit"]]
                found = (run["real_time"] * UNITS[run["time_unit"]], counters)
                if run.get("aggregate_name") == "median":
                    medians[name] = found
                else:
                    single[name] = found
    for name, found in single.items():
        medians.setdefault(name, found)
    return medians


def show_time(seconds):
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.2f} ms"
    if seconds >= 1e-6:
        return f"{seconds * 1e6:.1f} µs"
    return f"{seconds * 1e9:.0f} ns"


def main():
    folder = pathlib.Path(sys.argv[1])
    medians = load(folder)
    rows = []

    def time_of(name):
        found = medians.get(name)
        return None if found is None else found[0]

    def add(path, value, target="", ratio=None, ratio_of="", met=None):
        rows.append((path, value, target,
                     "" if ratio is None else f"{ratio:.2f}× {ratio_of}".strip(),
                     "" if met is None else ("met" if met else "MISSED")))

    def add_time(path, name, target="", limit=None, floor=None, ratio_of="floor", max_ratio=None):
        seconds = time_of(name)
        if seconds is None:
            add(path, "not run", target)
            return
        floor_seconds = time_of(floor) if floor else None
        ratio = seconds / floor_seconds if floor_seconds else None
        met = None
        if limit is not None or max_ratio is not None:
            met = (limit is None or seconds < limit) and (
                max_ratio is None or (ratio is not None and ratio <= max_ratio))
        add(path, show_time(seconds), target, ratio, ratio_of, met)

    compare = folder / "compare_decimal.json"
    if compare.exists():
        c = json.loads(compare.read_text(encoding="utf-8"))
        add("adding an item (dec ×3, money ×3, ×2, +)", show_time(c["cpp_ns"] * 1e-9),
            "≥ 3× faster than Python decimal", c["ratio"],
            f"faster ({show_time(c['python_ns'] * 1e-9)} in Python)", c["ratio"] >= 3)
    else:
        add("adding an item", "not run", "≥ 3× faster than Python decimal")
    for name in ("dec", "money", "fmt"):
        add_time(f"{name}, typical input", f"BM_{name.capitalize()}")

    for n in (1000, 10000, 100000):
        add_time(f"save_invoice, 20 items, {n} invoices", f"BM_SaveInvoice/{n}",
                 "≤ 1.5× floor", floor=f"BM_SaveInvoiceFloor/{n}", max_ratio=1.5)
    for n in (1000, 10000, 100000):
        add_time(f"  floor: SQLite C API, {n}", f"BM_SaveInvoiceFloor/{n}")
    for n in (1000, 10000, 100000):
        add_time(f"  the same on a memory file system, {n}", f"BM_SaveInvoiceInMemory/{n}",
                 floor=f"BM_SaveInvoiceInMemoryFloor/{n}")
    for n in (1000, 10000, 100000):
        add_time(f"  floor on a memory file system, {n}", f"BM_SaveInvoiceInMemoryFloor/{n}")

    for n in (1000, 10000, 100000):
        big = n == 100000
        add_time(f'list_invoices(""), {n} invoices', f"BM_ListInvoices/{n}",
                 "≤ 1.3× floor" if big else "", floor=f"BM_ListInvoicesFloor/{n}",
                 max_ratio=1.3 if big else None)
    for n in (1000, 10000, 100000):
        add_time(f"  floor: SQLite C API, {n}", f"BM_ListInvoicesFloor/{n}")
    for n in (1000, 10000, 100000):
        add_time(f"  SQLite's scan alone (no sort, no copy), {n}", f"BM_ListInvoicesScanOnly/{n}")
    for n in (1000, 10000, 100000):
        add_time(f"  all 12 columns read and copied, unsorted, {n}",
                 f"BM_ReadAllColumnsUnsorted/{n}")
    for n in (1000, 10000, 100000):
        add_time(f"  the table's 7 columns read and copied, unsorted, {n}",
                 f"BM_ReadShownColumnsUnsorted/{n}")
    for n in (1000, 10000, 100000):
        add_time(f"list_invoices(search), {n}", f"BM_ListInvoicesSearch/{n}",
                 floor=f"BM_ListInvoicesSearchFloor/{n}")
    for n in (1000, 10000, 100000):
        add_time(f"  floor: SQLite C API, {n}", f"BM_ListInvoicesSearchFloor/{n}")

    for n in (1000, 10000, 100000):
        big = n == 100000
        name = f"BM_RefreshList/{n}/manual_time"
        found = medians.get(name)
        target = "< 150 ms, ≤ 2× list_invoices" if big else ""
        if found is None:
            add(f"refresh_list, {n} invoices", "not run", target)
            continue
        seconds, counters = found
        ratio = seconds / (counters["list_invoices_ms"] * 1e-3)
        add(f"refresh_list, {n} invoices", show_time(seconds), target, ratio,
            f"list_invoices ({show_time(counters['list_invoices_ms'] * 1e-3)} beside it)",
            (seconds < 0.150 and ratio <= 2.0) if big else None)
        if "without_payments_ms" in counters:
            before = counters["without_payments_ms"] * 1e-3
            add(f"  refresh_list against the listing without payments, {n}", show_time(seconds),
                "≤ 1.3× without payments" if big else "", seconds / before,
                f"without payments ({show_time(before)} beside it)",
                seconds / before <= 1.3 if big else None)
    for n in (1000, 10000, 100000):
        add_time(f"  refresh_list to the painted table, {n}", f"BM_RefreshListPainted/{n}")
    for n in (1000, 10000, 100000):
        big = n == 100000
        add_time(f"list with payments and total owed, {n}", f"BM_ListWithPayments/{n}",
                 "≤ 1.3× without payments" if big else "", floor=f"BM_ListSummaries/{n}",
                 ratio_of="without payments", max_ratio=1.3 if big else None)
    for n in (1000, 10000, 100000):
        add_time(f"  the listing without payments, {n}", f"BM_ListSummaries/{n}")
    for n in (1000, 10000, 100000):
        add_time(f"  only not fully paid, {n}", f"BM_ListOnlyUnpaid/{n}",
                 floor=f"BM_ListSummaries/{n}", ratio_of="without payments")
    for n in (1000, 10000, 100000):
        add_time(f"  with a search, {n}", f"BM_ListWithPaymentsSearch/{n}",
                 floor=f"BM_ListSummariesSearch/{n}", ratio_of="without payments")
    for n in (1000, 10000, 100000):
        add_time(f"next_number, {n} invoices", f"BM_NextNumber/{n}")

    for n in (1000, 10000, 100000):
        big = n == 100000
        add_time(f"known_buyers, {n} invoices", f"BM_KnownBuyers/{n}",
                 "≤ 80 ms" if big else "", limit=0.080 if big else None)
    for n in (1000, 10000, 100000):
        big = n == 100000
        add_time(f"known_items, {n} invoices", f"BM_KnownItems/{n}",
                 "≤ 500 ms" if big else "", limit=0.500 if big else None)
    add_time("popup update per keystroke, 5 000 buyers", "BM_KeystrokeBuyers5000/manual_time",
             "≤ 10 ms", limit=0.010)
    add_time("popup update per keystroke, 20 000 items", "BM_KeystrokeItems20000/manual_time",
             "≤ 10 ms", limit=0.010)
    for n, label in ((0, "5 000 buyers and 20 000 items"), (100000, "100000 invoices")):
        found = medians.get(f"BM_ListsMemory/{n}/iterations:1")
        if found is None:
            add(f"memory the known lists add, {label}", "not run", "≤ 30 MB")
            continue
        added, peak = found[1]["added_MB"], found[1]["peak_added_MB"]
        add(f"memory the known lists add, {label}", f"{added:.1f} MB (peak {peak:.1f} MB)",
            "≤ 30 MB", met=max(added, peak) <= 30)

    add_time("create_pdf, 20 items", "BM_CreatePdf/20", "< 4 ms", limit=0.004)
    add_time("create_pdf, 300 items", "BM_CreatePdf/300", "< 30 ms", limit=0.030)
    for n, wanted in ((20, 10), (300, 8)):
        found = medians.get(f"BM_CreatePdf/{n}")
        peer = folder / f"reportlab-{n}.json"
        if found is None or not peer.exists():
            add(f"  create_pdf against ReportLab, {n} items", "not run", f"≥ {wanted}× faster")
            continue
        p = json.loads(peer.read_text(encoding="utf-8"))
        ratio = p["seconds"] / found[0]
        add(f"  create_pdf against ReportLab, {n} items", show_time(found[0]),
            f"≥ {wanted}× faster", ratio,
            f"faster ({show_time(p['seconds'])}, {p['bytes'] / 1024:.0f} KB in ReportLab)",
            ratio >= wanted)
        # The same in CPU time (user and system), which the machine's other
        # work changes less than the wall time.
        cpu = found[1]["cpu_seconds"]
        if "cpu_seconds" in p:
            ratio = p["cpu_seconds"] / cpu
            add(f"  the same in CPU time", show_time(cpu), f"≥ {wanted}× faster", ratio,
                f"faster ({show_time(p['cpu_seconds'])} in ReportLab)", ratio >= wanted)
        # Each PDF a new file, as the export of a period writes them, so that
        # the waiting for a replaced file's freed blocks is left out on both sides.
        new_file = medians.get(f"BM_CreatePdfNewFile/{n}")
        if new_file is not None and "new_file_seconds" in p:
            ratio = p["new_file_seconds"] / new_file[0]
            add(f"  the same, a new file each time", show_time(new_file[0]),
                f"≥ {wanted}× faster", ratio,
                f"faster ({show_time(p['new_file_seconds'])} in ReportLab)", ratio >= wanted)
        # And with glyphs no PDF before it showed, so that no font subset is
        # reused (ReportLab makes its subsets for every PDF).
        new_glyphs = medians.get(f"BM_CreatePdfNewGlyphs/{n}")
        if new_glyphs is not None and "new_file_seconds" in p:
            ratio = p["new_file_seconds"] / new_glyphs[0]
            add(f"  the same, new glyphs each time", show_time(new_glyphs[0]),
                f"≥ {wanted}× faster", ratio,
                f"faster ({show_time(p['new_file_seconds'])} in ReportLab)", ratio >= wanted)
    found = medians.get("BM_CreatePdf/20")
    if found is not None:
        size = found[1]["bytes"]
        add("  the PDF of 20 items", f"{size / 1024:.1f} KB", "≤ 20 KB", met=size <= 20 * 1024)

    spans = (("month", "one month", 0.060), ("half_year", "about 8 000 invoices (half a year)",
                                                  0.060), ("year", "a whole year", 1.5))
    for name, label in (("SalesLedger", "sales_ledger"), ("VatSummary", "vat_summary")):
        for span, what, limit in spans:
            found = medians.get(f"BM_{name}/{span}")
            invoices = ""
            if found and "invoices" in found[1]:
                invoices = f" ({found[1]['invoices']:.0f} invoices)"
            add_time(f"{label}, {what}{invoices}, 100 000 invoices", f"BM_{name}/{span}",
                     f"≤ {limit * 1e3:.0f} ms", limit=limit + 1e-12,
                     floor=f"BM_LedgerFloor/{span}" if name == "SalesLedger" else None)
    for span, what, _ in spans:
        add_time(f"  floor: the two queries through SQLite's C API, {what}",
                 f"BM_LedgerFloor/{span}")

    def flushes(name, what):
        """The line of the server's WAL flushes behind `name`: the disk's share."""
        found = medians.get(name)
        if found and "flush_ms_per_save" in found[1]:
            c = found[1]
            add(f"    {what}",
                f"{c['flush_ms_per_save']:.2f} ms in {c['flushes_per_save']:.2f} WAL flushes")

    add_time("server: save_invoice, 20 items, loopback", "BM_ServerSaveInvoice/20", "≤ 3 ms",
             limit=0.003)
    flushes("BM_ServerSaveInvoice/20", "of which the disk's flush of the server's WAL, per save")
    add_time("  the same with the issue details and the seller, as the window saves",
             "BM_ServerSaveIssuedInvoice/20", "≤ 3 ms", limit=0.003)
    flushes("BM_ServerSaveIssuedInvoice/20", "of which the disk's flush, per save")
    add_time("server: list_invoices_with_payments, 100 000 invoices",
             "BM_ServerListWithPayments/100000", "≤ 1.5× the file store's",
             floor="BM_FileListWithPayments/100000", ratio_of="file store", max_ratio=1.5)
    add_time("  the file store on the same sample, in the same run",
             "BM_FileListWithPayments/100000")
    moved = medians.get("BM_ServerMove/100000/iterations:1/repeats:1/manual_time")
    if moved is None:
        add("server: moving the 100 000-invoice sample", "not run", "≤ 60 s")
    else:
        seconds, counters = moved
        add("server: moving the 100 000-invoice sample",
            f"{seconds:.1f} s ({counters['items']:.0f} items, {counters['payments']:.0f} payments)",
            "≤ 60 s, counts and sums equal", met=seconds <= 60 and counters["sums_equal"] == 1)
    for series, what in ((0, "one series, every number contended"),
                         (1, "each PC a series of its own")):
        name = f"BM_ServerClients/own_series:{series}/iterations:1/repeats:1/manual_time"
        clients = medians.get(name)
        if clients is None:
            add(f"server: PCs saving together, {what}", "not run", "≥ 50 invoices/s per PC")
            continue
        c = clients[1]
        add(f"server: {c['clients']:.0f} PCs saving together, {what}",
            f"{c['per_client_per_s']:.0f} invoices/s per PC ({c['refused']:.0f} numbers refused and tried again)",
            "≥ 50 invoices/s per PC", met=c["per_client_per_s"] >= 50)
        flushes(name, "the disk's flush of the server's WAL, per stored invoice")

    cairo_rate, cairo_peak, cairo_said = cairo_figures(folder)
    single = medians.get("BM_PdfBatch/threads:1/real_time")
    parallel = medians.get("BM_PdfBatch/threads:0/real_time")
    if single and parallel:
        cores = parallel[1]["cores"]
        threads = parallel[1]["threads"]
        rate_1 = single[1]["pdfs_per_s"]
        rate_n = parallel[1]["pdfs_per_s"]
        wanted = 0.6 * min(cores, 8)
        add(f"PDFs of a period, 1 thread", f"{rate_1:.0f} PDF/s")
        add(f"PDFs of a period, {threads:.0f} threads on {cores:.0f} cores", f"{rate_n:.0f} PDF/s",
            f"≥ {wanted:.1f}× one thread", rate_n / rate_1, "one thread", rate_n / rate_1 >= wanted)
        wanted = 1.5 * cairo_rate
        add(f"  against the cairo writer's {cairo_rate:.0f} PDF/s ({cairo_said})",
            f"{rate_n:.0f} PDF/s", f"≥ {wanted:.0f} PDF/s", rate_n / cairo_rate, "the cairo writer",
            rate_n >= wanted)
    else:
        add("PDFs of a period, one thread and every core", "not run")
    # Our batch's peak, the median of its rounds (bench.sh alternates them
    # with the cairo writer's where it runs that too).
    peaks = [json.loads(path.read_text(encoding="utf-8"))
             for path in sorted(folder.glob("pdf_batch_memory*.json"))]
    if peaks:
        m = sorted(peaks, key=lambda p: p["peak_rss_mb"])[(len(peaks) - 1) // 2]
        rounds = f", median of {len(peaks)}" if len(peaks) > 1 else ""
        add(f"peak memory of {m['pdfs']} PDFs on {m['threads']} threads",
            f"{m['peak_rss_mb']:.1f} MB{rounds}",
            f"≤ {cairo_peak:.1f} MB (cairo writer, {cairo_said})",
            m["peak_rss_mb"] / cairo_peak, "the cairo writer", m["peak_rss_mb"] <= cairo_peak)
    else:
        add("peak memory of 1000 PDFs", "not run")

    add_time("buyers' tab filled and painted, 100000 invoices", "BM_FillBuyersTab/100000",
             "≤ 150 ms", limit=0.150)
    add_time("  the balances alone, 100000 invoices", "BM_BuyerBalances")
    add_time("ageing of every buyer, 100000 invoices", "BM_Ageing", "≤ 200 ms", limit=0.200)
    for arg, label in (("1", "on one thread"), ("0", "on every core (at most 8)")):
        found = medians.get(f"BM_EveryStatement/threads:{arg}/real_time")
        if found is None:
            add(f"statements of every buyer, {label}", "not run", "≥ 25 PDFs/s per thread")
            continue
        counters = found[1]
        per_thread = counters["pdfs_per_s_per_thread"]
        add(f"statements of every buyer, {int(counters['threads'])} threads "
            f"of {int(counters['cores'])} cores",
            f"{per_thread:.1f} PDFs/s per thread ({counters['pdfs_per_s']:.1f} in all)",
            "≥ 25 PDFs/s per thread", met=per_thread >= 25)

    limits = {0: 0.150, 100000: 0.400}
    for n in (0, 1000, 10000, 100000):
        label = "empty file" if n == 0 else f"{n} invoices"
        limit = limits.get(n)
        add_time(f"start-up to first frame, {label}", f"BM_StartUp/{n}/iterations:1/manual_time",
                 f"< {limit * 1e3:.0f} ms" if limit else "", limit=limit)
    for n in (0, 1000, 10000, 100000):
        found = medians.get(f"BM_StartUp/{n}/iterations:1/manual_time")
        label = "empty file" if n == 0 else f"{n} invoices"
        target = "< 150 MB" if n == 100000 else ""
        if found is None:
            add(f"peak memory after start-up, {label}", "not run", target)
            continue
        megabytes = found[1]["peak_rss_MB"]
        add(f"peak memory after start-up, {label}", f"{megabytes:.0f} MB", target,
            met=megabytes < 150 if n == 100000 else None)

    header = ("path", "median", "target", "ratio", "")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(5)]
    for row in [header, tuple("-" * w for w in widths)] + rows:
        print("  ".join(str(v).ljust(w) for v, w in zip(row, widths)).rstrip())


if __name__ == "__main__":
    main()
