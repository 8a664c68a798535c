#!/usr/bin/env python3
"""Adding an item, in C++ (amounts_bench) and in Python's decimal module.

Runs the same work on the same inputs in both, as make_item does it: three
texts read as the form reads them, the description and the unit trimmed, the
refusals checked, base = money(q * p), VAT = money(base * r / 100), the shown
price money(p) and total = base + VAT, with 28 digits and rounding half up to
0.01. Prints both medians and how many times faster the C++ one is.

usage: compare_decimal.py AMOUNTS_BENCH [--repetitions N] [--json OUT]
"""
import argparse
import decimal
import json
import statistics
import subprocess
import sys
import timeit
from decimal import ROUND_HALF_UP, Decimal

import _decimal  # noqa: F401  the C implementation (libmpdec), or fail here

# The same inputs as BM_AddItemArithmetic.
QUANTITIES = ["1", "2", "1,5", "12", "10", "0.250", "3", "100"]
PRICES = ["1 234,50", "350", "89.90", "12500", "2,35", "45 000", "0.99", "780,00"]
RATES = ["18", "18", "5", "18", "10", "0", "18", "5"]
DESCRIPTION = "Услуга"
UNIT = "пар."
MONEY = Decimal("0.01")
HUNDRED = Decimal(100)


def dec(text):
    return Decimal(text.strip().replace(" ", "").replace(",", "."))


def money(value):
    return value.quantize(MONEY, rounding=ROUND_HALF_UP)


def add_item(k):
    q = dec(QUANTITIES[k])
    p = dec(PRICES[k])
    r = dec(RATES[k])
    description = DESCRIPTION.strip()
    unit = UNIT.strip()
    if not (q.is_finite() and p.is_finite() and r.is_finite()) or not description:
        raise ValueError("no item")
    if not (q > 0 and p >= 0 and r >= 0):
        raise ValueError("no item")
    base = money(q * p)
    vat = money(base * r / HUNDRED)
    shown_price = money(p)
    total = base + vat
    return description, unit, shown_price, total


def python_ns(repetitions, number=200_000):
    """Median over the repetitions of the time per item, in nanoseconds."""
    decimal.getcontext().prec = 28
    loop = "for k in range(8): add_item(k)"
    times = timeit.repeat(loop, globals=globals(), number=number // 8, repeat=repetitions)
    return statistics.median(times) / number * 1e9


def cpp_ns(binary, repetitions):
    result = subprocess.run(
        [binary, "--benchmark_filter=^BM_AddItemArithmetic$",
         f"--benchmark_repetitions={repetitions}", "--benchmark_format=json"],
        check=True, capture_output=True, text=True)
    runs = json.loads(result.stdout)["benchmarks"]
    median = [r for r in runs if r.get("aggregate_name") == "median"]
    times = [r["real_time"] for r in median] or [
        statistics.median(r["real_time"] for r in runs if r.get("run_type") == "iteration")]
    unit = runs[0]["time_unit"]
    return times[0] * {"ns": 1, "us": 1e3, "ms": 1e6}[unit]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("amounts_bench")
    parser.add_argument("--repetitions", type=int, default=10)
    parser.add_argument("--json")
    args = parser.parse_args()

    cpp = cpp_ns(args.amounts_bench, args.repetitions)
    python = python_ns(args.repetitions)
    ratio = python / cpp
    print(f"adding an item: C++ {cpp:.0f} ns, Python decimal "
          f"(libmpdec {decimal.__libmpdec_version__}) {python:.0f} ns, "
          f"C++ is {ratio:.2f}x faster")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump({"cpp_ns": cpp, "python_ns": python, "ratio": ratio}, out)


if __name__ == "__main__":
    sys.exit(main())
