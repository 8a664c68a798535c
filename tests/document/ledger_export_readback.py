#!/usr/bin/python3
"""Reads the exports of a period back with independent readers and compares
them cell by cell with what Python's decimal module makes of the same data.

    ledger_export_readback.py LEDGER_EXPORT_TOOL

Writes a database as another program would, lets the tool export March 2025
of it to .xlsx and .csv, and checks both files: once in the C locale and once
under Macedonian, whose decimal mark is a comma (where the system can make
that locale)."""

import csv
import datetime
import io
import os
import subprocess
import sys
import tempfile
from decimal import Decimal

import openpyxl

from ledger_book import check, failures, make_database, report


# number, issue date, due date, buyer, ЕДБ, items as (rate, base, VAT).
INVOICES = [
    ("001/2025", "2025-03-01", "2025-03-16", "Тест ДООЕЛ, Скопје", "MK4030000000001",
     [("18", "1234.50", "222.21"), ("5", "0.10", "0.01"), ("0", "12.35", "0.00")]),
    ("000/2025", "2025-02-28", "2025-03-15", "Пред периодот", "", [("18", "1.00", "0.18")]),
    ("002/2025", "2025-03-01", "2025-03-16", 'Бутик "Ѕвезда"', "",
     [("10", "0.15", "0.02"), ("18.0", "10.00", "1.80")]),
    # 16 significant digits: a spreadsheet's number cannot hold the base.
    ("003/2025", "2025-03-15", "2025-03-30", "Прв ред\nВтор ред", "4030999999999",
     [("18", "99999999999999.99", "18000000000000.00")]),
    ("=SUM(A1)", "2025-03-31", "1899-12-31", "=1+1", "MK,1", [("5", "1.01", "0.05")]),
    ("007/2025", "2025-03-20", "", "Без ставки", "", []),
    ("005/2025", "2025-04-01", "2025-04-16", "По периодот", "", [("18", "5.00", "0.90")]),
]
FROM, TO = "2025-03-01", "2025-03-31"
AMOUNT_FORMAT = "#,##0.00"
NOTE = ("Износите со повеќе од 15 значајни цифри се запишани како текст: табеларните "
        "програми не ги чуваат точно како броеви.")

def row_rate(rate):
    """The row a stored rate joins: rates equal as numbers share one, named by
    the shortest plain form of the value (18.0 joins 18)."""
    value = Decimal(rate).normalize()
    return "0" if value == 0 else format(value, "f")


def expected_report():
    """The ledger rows in book order and the VAT per rate, smaller rates first;
    stored rates equal as numbers make one rate."""
    rows = []
    for index, (number, issued, due, buyer, tax, items) in enumerate(INVOICES):
        if FROM <= issued <= TO:
            rows.append((issued, index, number, due, buyer, tax, items))
    rows.sort()
    rates = []
    summary = {}
    ledger = []
    for issued, _, number, due, buyer, tax, items in rows:
        by_rate = {}
        for stored_rate, b, v in items:
            rate = row_rate(stored_rate)
            if rate not in rates:
                rates.append(rate)
            sums = by_rate.setdefault(rate, [Decimal(0), Decimal(0)])
            sums[0] += Decimal(b)
            sums[1] += Decimal(v)
            total = summary.setdefault(rate, [Decimal(0), Decimal(0)])
            total[0] += Decimal(b)
            total[1] += Decimal(v)
        base = sum((Decimal(b) for _, b, _ in items), Decimal("0.00"))
        vat = sum((Decimal(v) for _, _, v in items), Decimal("0.00"))
        ledger.append(dict(number=number, issued=issued, due=due, buyer=buyer, tax=tax,
                           by_rate=by_rate, sums=(base, vat, base + vat)))
    rates.sort(key=Decimal)
    return ledger, rates, [(rate, *summary[rate]) for rate in rates]


def display(date):
    year, month, day = date.split("-")
    return f"{day}.{month}.{year}"


def fits_a_double(amount):
    digits = str(amount.as_tuple().digits and int("".join(map(str, amount.as_tuple().digits))))
    return len(digits.rstrip("0") or "0") <= 15


def check_amount(cell, amount, where):
    text = f"{amount:.2f}"
    if fits_a_double(amount):
        check(isinstance(cell.value, float) or isinstance(cell.value, int),
              f"{where}: {cell.value!r} is no number")
        check(cell.value == float(text), f"{where}: {cell.value!r} != {text}")
        check(cell.number_format == AMOUNT_FORMAT, f"{where}: format {cell.number_format}")
    else:
        check(cell.value == text, f"{where}: {cell.value!r} != text {text}")
    return not fits_a_double(amount)


def check_date(cell, stored, where):
    year = int(stored[:4]) if stored else 0
    if year >= 1900:
        check(cell.is_date, f"{where}: {cell.value!r} is no date")
        check(cell.value == datetime.datetime.fromisoformat(stored),
              f"{where}: {cell.value!r} != {stored}")
        check(cell.number_format == "dd.mm.yyyy", f"{where}: format {cell.number_format}")
    else:
        check(cell.value == (stored or None), f"{where}: {cell.value!r} != {stored!r}")


def headings(rates):
    out = ["Број", "Датум", "Рок на плаќање", "Купувач", "ЕДБ"]
    for rate in rates:
        out += [f"Основа {rate}%", f"ДДВ {rate}%"]
    return out + ["Вкупно без ДДВ", "Вкупно ДДВ", "Вкупно"]


def check_footer(sheet, row, note, where):
    check(all(c.value is None for c in sheet[row]), f"{where}: row {row} is not blank")
    check(sheet.cell(row + 1, 1).value == "Период: 01.03.2025 – 31.03.2025",
          f"{where}: period {sheet.cell(row + 1, 1).value!r}")
    check(sheet.cell(row + 2, 1).value == (NOTE if note else None),
          f"{where}: note {sheet.cell(row + 2, 1).value!r}")
    check(sheet.max_row == row + (2 if note else 1), f"{where}: {sheet.max_row} rows")


def check_xlsx(path, label):
    ledger, rates, summary = expected_report()
    book = openpyxl.load_workbook(path)
    check(book.sheetnames == ["Книга на излезни фактури", "ДДВ по стапки"],
          f"{label}: sheets {book.sheetnames}")
    sheet = book["Книга на излезни фактури"]
    names = headings(rates)
    check([c.value for c in sheet[1]] == names, f"{label}: headings {[c.value for c in sheet[1]]}")
    check(sheet.freeze_panes == "A2", f"{label}: frozen at {sheet.freeze_panes}")
    for column in range(1, len(names) + 1):
        letter = openpyxl.utils.get_column_letter(column)
        width = sheet.column_dimensions[letter].width
        wanted = 30 if names[column - 1] == "Купувач" else 10
        check(width >= wanted, f"{label}: column {letter} is {width} wide")

    texts = False
    totals = [Decimal("0.00")] * (len(names) - 5)
    for r, row in enumerate(ledger, 2):
        where = f"{label} ledger row {r}"
        cells = sheet[r]
        check(cells[0].value == row["number"], f"{where}: number {cells[0].value!r}")
        check_date(cells[1], row["issued"], where + " date")
        check_date(cells[2], row["due"], where + " due")
        check(cells[3].value == row["buyer"], f"{where}: buyer {cells[3].value!r}")
        check(cells[4].value == (row["tax"] or None), f"{where}: tax {cells[4].value!r}")
        amounts = []
        for rate in rates:
            amounts += row["by_rate"].get(rate, [None, None])
        amounts += row["sums"]
        for i, amount in enumerate(amounts):
            cell = cells[5 + i]
            if amount is None:
                check(cell.value is None, f"{where} column {6 + i}: {cell.value!r} not empty")
            else:
                texts |= check_amount(cell, amount, f"{where} column {6 + i}")
                totals[i] += amount
    total_row = len(ledger) + 2
    check(sheet.cell(total_row, 1).value == "Вкупно", f"{label}: totals label")
    for i, amount in enumerate(totals):
        texts |= check_amount(sheet.cell(total_row, 6 + i), amount, f"{label} totals {6 + i}")
    check(texts, f"{label}: the data should hold an amount that is text")
    check_footer(sheet, total_row + 1, texts, label + " ledger")

    sheet = book["ДДВ по стапки"]
    check([c.value for c in sheet[1]] == ["ДДВ стапка", "Основа", "ДДВ износ", "Вкупно со ДДВ"],
          f"{label}: summary headings")
    check(sheet.freeze_panes == "A2", f"{label}: summary frozen at {sheet.freeze_panes}")
    texts = False
    base_total = vat_total = Decimal("0.00")
    for r, (rate, base, vat) in enumerate(summary, 2):
        where = f"{label} summary row {r}"
        check(sheet.cell(r, 1).value == rate + "%", f"{where}: rate {sheet.cell(r, 1).value!r}")
        for column, amount in ((2, base), (3, vat), (4, base + vat)):
            texts |= check_amount(sheet.cell(r, column), amount, f"{where} column {column}")
        base_total += base
        vat_total += vat
    total_row = len(summary) + 2
    check(sheet.cell(total_row, 1).value == "Вкупно", f"{label}: summary totals label")
    for column, amount in ((2, base_total), (3, vat_total), (4, base_total + vat_total)):
        texts |= check_amount(sheet.cell(total_row, column), amount, f"{label} summary total")
    check_footer(sheet, total_row + 1, texts, label + " summary")


def guarded(text):
    """A text as the CSV writes it: behind an apostrophe when a spreadsheet
    would read it as a formula, a number or a date."""
    formula = text[:1] in ("=", "+", "-", "@", "\t", "\r")
    numeric = any(c.isdigit() for c in text) and all(c.isdigit() or c in " .,/:-+()%eE"
                                                      for c in text)
    return "'" + text if formula or numeric else text


def check_csv(path, label):
    ledger, rates, _ = expected_report()
    data = open(path, "rb").read()
    check(data.startswith(b"\xef\xbb\xbf"), f"{label}: no byte-order mark")
    text = data[3:].decode("utf-8")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    expected = [headings(rates)]
    for row in ledger:
        fields = [guarded(row["number"]), row["issued"], row["due"], guarded(row["buyer"]),
                  guarded(row["tax"])]
        for rate in rates:
            fields += [f"{a:.2f}" if a is not None else ""
                       for a in row["by_rate"].get(rate, [None, None])]
        fields += [f"{a:.2f}" for a in row["sums"]]
        expected.append(fields)
    check(rows == expected, f"{label}: rows\n{rows}\n!=\n{expected}")
    # RFC 4180: CRLF after every record; only fields that need it are quoted.
    check(text.endswith("\r\n") and text.count("\r\n") == len(expected),
          f"{label}: records end in {text.count(chr(13) + chr(10))} CRLF")
    check("\r\n\"'001/2025\",2025-03-01,2025-03-16,\"Тест ДООЕЛ, Скопје\",MK4030000000001," in text,
          f"{label}: the first row is quoted wrongly")
    check(',"Бутик ""Ѕвезда""",' in text, f"{label}: quotes are not doubled")
    check(',"Прв ред\nВтор ред",' in text, f"{label}: the line break is not quoted")


def export(tool, folder, env, label):
    xlsx = os.path.join(folder, f"{label}.xlsx")
    csv_path = os.path.join(folder, f"{label}.csv")
    run = subprocess.run([tool, os.path.join(folder, "fakturi.db"), FROM, TO, xlsx, csv_path],
                         env=env, capture_output=True, text=True)
    check(run.returncode == 0, f"{label}: the tool failed: {run.stderr}")
    check_xlsx(xlsx, label)
    check_csv(csv_path, label)
    leftovers = [n for n in os.listdir(folder) if n.endswith(".tmp")]
    check(not leftovers, f"{label}: temporary files left: {leftovers}")
    return run.stdout


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        make_database(os.path.join(folder, "fakturi.db"), INVOICES)
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env["LANG"] = "C.UTF-8"
        export(tool, folder, env, "c")

        locales = os.path.join(folder, "locales")
        os.mkdir(locales)
        try:
            made = subprocess.run(["localedef", "-i", "mk_MK", "-f", "UTF-8",
                                   os.path.join(locales, "mk_MK.UTF-8")],
                                  capture_output=True).returncode == 0
        except OSError:
            made = False
        if made:
            env.update(LOCPATH=locales, LC_ALL="mk_MK.UTF-8")
            out = export(tool, folder, env, "mk")
            check("decimal mark ," in out, f"mk: the locale did not take: {out!r}")
        else:
            print("the Macedonian locale cannot be made here; checked in the C locale only")

    return report()


if __name__ == "__main__":
    sys.exit(main())
