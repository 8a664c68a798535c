#!/usr/bin/python3
"""Opens the book's CSV in LibreOffice Calc (its usual CSV import: comma,
double quote, UTF-8, once in Macedonian and once in English) and in gnumeric,
and checks what they make of it: no text becomes a formula, a number or a
date; the dates are dates; amounts are numbers where the spreadsheet's
decimal mark is a point.

    ledger_csv_spreadsheets.py LEDGER_EXPORT_TOOL"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl

from ledger_book import check, failures, make_database, report


# number, issue date, due date, buyer, ЕДБ, base, VAT of one item at 18 %.
INVOICES = [
    ("1/2026", "2026-03-02", "2026-03-17", '=HYPERLINK("http://example.invalid/x","Klik")',
     "0123456789012", "1000.00", "180.00"),
    ("001/2026", "2026-03-03", "2026-03-18", "+38970123456", "4030999999999", "-5.00", "-0.90"),
    ("-7", "2026-03-04", "", "@SUM(A1)", "12.5", "1234567.89", "222222.22"),
    ("12/03", "2026-03-05", "2026-03-20", "\tТаб ДООЕЛ", "1e5", "0.10", "0.02"),
    ("2026-03-06", "2026-03-06", "2026-03-21", "-1+1", "MK4030000000001", "99.99", "18.00"),
    ("5 %", "2026-03-07", "2026-03-22", "Обичен купувач, Скопје", "", "10.00", "1.80"),
]
FROM, TO = "2026-03-01", "2026-03-31"
TEXT_COLUMNS = {0: 0, 3: 3, 4: 4}  # sheet column: index in INVOICES
DATE_COLUMNS = {1: 1, 2: 2}
AMOUNT_COLUMNS = range(5, 10)  # base and VAT at 18 %, the three sums

def libreoffice(csv_path, language, folder):
    out = os.path.join(folder, f"lo-{language}")
    profile = "file://" + os.path.join(folder, f"profile-{language}")
    run = subprocess.run(
        ["soffice", f"-env:UserInstallation={profile}", "--headless",
         f"--infilter=CSV:44,34,76,1,,{language}", "--convert-to", "xlsx", "--outdir", out,
         csv_path], capture_output=True, text=True, timeout=240)
    book = os.path.join(out, "book.xlsx")
    check(run.returncode == 0 and os.path.exists(book),
          f"LibreOffice {language} did not convert: {run.stdout} {run.stderr}")
    return book


def gnumeric(csv_path, folder):
    book = os.path.join(folder, "gnumeric.xlsx")
    run = subprocess.run(["ssconvert", csv_path, book], capture_output=True, text=True,
                         timeout=240)
    check(run.returncode == 0 and os.path.exists(book), f"ssconvert failed: {run.stderr}")
    return book


def check_book(book, label, amounts_are_numbers):
    if not os.path.exists(book):
        return
    sheet = openpyxl.load_workbook(book).active
    for r, invoice in enumerate(INVOICES, 2):
        cells = [sheet.cell(r, c) for c in range(1, 11)]
        for column, field in TEXT_COLUMNS.items():
            cell = cells[column]
            where = f"{label} row {r} column {column + 1}: {cell.value!r}"
            wanted = invoice[field]
            check(cell.data_type != "f", f"{where} is a formula")
            if not wanted:
                check(cell.value is None, f"{where} is not empty")
                continue
            check(cell.data_type == "s", f"{where} is no text")
            # The guard is gnumeric's mark of a text; LibreOffice shows it.
            value = str(cell.value)
            check(value in (wanted, "'" + wanted), f"{where} is not {wanted!r}")
        for column, field in DATE_COLUMNS.items():
            cell = cells[column]
            where = f"{label} row {r} column {column + 1}: {cell.value!r}"
            if invoice[field]:
                check(cell.is_date and cell.value == datetime.datetime.fromisoformat(
                    invoice[field]), f"{where} is not the date {invoice[field]}")
            else:
                check(cell.value is None, f"{where} is not empty")
        if amounts_are_numbers:
            base, vat = float(invoice[5]), float(invoice[6])
            for column, amount in zip(AMOUNT_COLUMNS, (base, vat, base, vat, base + vat)):
                cell = cells[column]
                check(cell.data_type == "n" and not cell.is_date and
                      abs(cell.value - amount) < 0.005,
                      f"{label} row {r} column {column + 1}: {cell.value!r} is not {amount}")
    for row in sheet.iter_rows():
        for cell in row:
            check(cell.data_type != "f", f"{label} {cell.coordinate}: formula {cell.value!r}")


def main():
    tool = sys.argv[1]
    for program in ("soffice", "ssconvert"):
        check(shutil.which(program) is not None, f"{program} is not installed")
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        return 1
    with tempfile.TemporaryDirectory() as folder:
        db = os.path.join(folder, "fakturi.db")
        # One item at 18 % each.
        make_database(db, [(number, issued, due, buyer, tax, [("18", base, vat)])
                           for number, issued, due, buyer, tax, base, vat in INVOICES])
        csv_path = os.path.join(folder, "book.csv")
        run = subprocess.run([tool, db, FROM, TO, os.path.join(folder, "book.xlsx"), csv_path],
                             capture_output=True, text=True)
        check(run.returncode == 0, f"the tool failed: {run.stderr}")
        env_folder = os.path.join(folder, "converted")
        os.mkdir(env_folder)
        # Macedonian: the decimal mark is a comma, so amounts written with a
        # point stay text there; the window points such users to the workbook.
        check_book(libreoffice(csv_path, 1071, env_folder), "LibreOffice mk", False)
        check_book(libreoffice(csv_path, 1033, env_folder), "LibreOffice en-US", True)
        check_book(gnumeric(csv_path, env_folder), "gnumeric", True)
    return report()


if __name__ == "__main__":
    sys.exit(main())
