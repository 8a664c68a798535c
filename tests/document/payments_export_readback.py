#!/usr/bin/python3
"""Reads the workbook of the payments received in a period back with
openpyxl and compares it cell by cell with what Python's decimal module makes
of the same payments.

    payments_export_readback.py PAYMENTS_EXPORT_TOOL

Writes a database as another program would, with payments inside the period,
on its first and last days and outside it, lets the tool export the period
and checks the sheet."""

import datetime
import os
import sqlite3
import subprocess
import sys
import tempfile
from decimal import Decimal

import openpyxl

from ledger_book import check, make_database, report

# number, issue date, due date, buyer, ЕДБ, items as (rate, base, VAT).
INVOICES = [
    ("001/2025", "2025-02-20", "2025-03-07", "Тест ДООЕЛ, Скопје", "4030000000001",
     [("18", "1000.00", "180.00")]),
    ("002/2025", "2025-03-01", "2025-03-16", "=1+1", "", [("5", "10.00", "0.50")]),
    ("003/2025", "2025-03-02", "2025-03-17", "Прв ред\nВтор ред", "",
     [("18", "99999999999999.99", "18000000000000.00")]),
]
FROM, TO = "2025-03-01", "2025-03-31"
# invoice number, date, amount, note, payment type code.
PAYMENTS = [
    ("001/2025", "2025-02-28", "500.00", "пред периодот", "P12"),
    ("001/2025", "2025-03-01", "600.00", "прв ден", "P12"),
    ("002/2025", "2025-03-15", "0.005", "=SUM(A1)", ""),
    ("003/2025", "2025-03-20", "117999999999999.99", "", "X99"),
    ("001/2025", "2025-03-20", "пет", "не е број", "P12"),
    ("002/2025", "2025-03-31", "10.495", "последен ден", "P12"),
    ("002/2025", "2025-04-01", "1.00", "по периодот", "P12"),
]
TYPES = {"": None, "P12": "Плаќање преку банка", "X99": "X99"}
PAYMENTS_SCHEMA = """
CREATE TABLE payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    paid_on TEXT NOT NULL, amount TEXT NOT NULL, note TEXT NOT NULL DEFAULT '',
    payment_type TEXT NOT NULL DEFAULT '');
"""
AMOUNT_FORMAT = "#,##0.00"
NOTE = ("Износите со повеќе од 15 значајни цифри се запишани како текст: табеларните "
        "програми не ги чуваат точно како броеви.")


def write_payments(path):
    db = sqlite3.connect(path)
    db.executescript(PAYMENTS_SCHEMA)
    ids = dict(db.execute("SELECT number, id FROM invoices"))
    for number, paid_on, amount, note, code in PAYMENTS:
        db.execute("INSERT INTO payments (invoice_id, paid_on, amount, note, payment_type)"
                   " VALUES (?, ?, ?, ?, ?)", (ids[number], paid_on, amount, note, code))
    db.commit()
    db.close()


def expected_lines():
    """The readable payments of the period, oldest first (by date, then as recorded)."""
    buyers = {number: buyer for number, _, _, buyer, _, _ in INVOICES}
    lines = []
    for index, (number, paid_on, amount, note, code) in enumerate(PAYMENTS):
        if not FROM <= paid_on <= TO:
            continue
        try:
            value = Decimal(amount)
        except ArithmeticError:
            continue
        lines.append((paid_on, index, number, buyers[number], value, TYPES[code], note or None))
    lines.sort()
    return lines


def fits_a_double(amount):
    digits = "".join(map(str, amount.as_tuple().digits)).lstrip("0")
    return len(digits.rstrip("0") or "0") <= 15


def check_amount(cell, amount, where):
    """An amount cell: a number shown to two places where a double holds the
    amount exactly enough, else the exact text. True for the text."""
    if fits_a_double(amount):
        check(isinstance(cell.value, (float, int)), f"{where}: {cell.value!r} is no number")
        check(cell.value == float(amount), f"{where}: {cell.value!r} != {amount}")
        check(cell.number_format == AMOUNT_FORMAT, f"{where}: format {cell.number_format}")
        return False
    check(cell.value == str(amount), f"{where}: {cell.value!r} != text {amount}")
    return True


def check_xlsx(path):
    lines = expected_lines()
    book = openpyxl.load_workbook(path)
    check(book.sheetnames == ["Примени плаќања"], f"sheets {book.sheetnames}")
    sheet = book["Примени плаќања"]
    check([c.value for c in sheet[1]] ==
          ["Датум", "Фактура", "Купувач", "Износ", "Начин на плаќање", "Забелешка"],
          f"headings {[c.value for c in sheet[1]]}")
    check(sheet.freeze_panes == "A2", f"frozen at {sheet.freeze_panes}")
    texts = False
    total = Decimal("0.00")
    for r, (paid_on, _, number, buyer, amount, kind, note) in enumerate(lines, 2):
        where = f"row {r}"
        cells = sheet[r]
        check(cells[0].is_date and cells[0].value == datetime.datetime.fromisoformat(paid_on),
              f"{where}: date {cells[0].value!r}")
        check(cells[0].number_format == "dd.mm.yyyy", f"{where}: date format {cells[0].number_format}")
        check(cells[1].value == number, f"{where}: invoice {cells[1].value!r}")
        check(cells[2].value == buyer, f"{where}: buyer {cells[2].value!r}")
        texts |= check_amount(cells[3], amount, where + " amount")
        check(cells[4].value == kind, f"{where}: type {cells[4].value!r}")
        check(cells[5].value == note, f"{where}: note {cells[5].value!r}")
        total += amount
    total_row = len(lines) + 2
    check(sheet.cell(total_row, 1).value == "Вкупно", f"totals label {sheet.cell(total_row, 1).value!r}")
    texts |= check_amount(sheet.cell(total_row, 4), total, "total")
    check(texts, "the data should hold an amount that is text")
    check(all(c.value is None for c in sheet[total_row + 1]), f"row {total_row + 1} is not blank")
    check(sheet.cell(total_row + 2, 1).value == "Период: 01.03.2025 – 31.03.2025",
          f"period {sheet.cell(total_row + 2, 1).value!r}")
    check(sheet.cell(total_row + 3, 1).value == NOTE, f"note {sheet.cell(total_row + 3, 1).value!r}")
    check(sheet.max_row == total_row + 3, f"{sheet.max_row} rows")
    # Formulas never: a text that starts with "=" stays a text.
    for row in sheet.iter_rows():
        for cell in row:
            check(cell.data_type != "f", f"{cell.coordinate} is a formula")


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        db = os.path.join(folder, "fakturi.db")
        make_database(db, INVOICES)
        write_payments(db)
        xlsx = os.path.join(folder, "плаќања.xlsx")
        run = subprocess.run([tool, db, FROM, TO, xlsx], capture_output=True, text=True)
        check(run.returncode == 0, f"the tool failed: {run.stderr}")
        check(run.stdout == "unreadable 1\n", f"the tool said {run.stdout!r}")
        if run.returncode == 0:
            check_xlsx(xlsx)
        leftovers = [n for n in os.listdir(folder) if n.endswith(".tmp")]
        check(not leftovers, f"temporary files left: {leftovers}")
    return report()


if __name__ == "__main__":
    sys.exit(main())
