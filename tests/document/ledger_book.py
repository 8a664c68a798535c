"""What the two readback checks of the period exports share: a book written
as another program would write it, and the list of differences found.

    make_database(path, invoices) with invoices as
    (number, issue date, due date, buyer, ЕДБ, items as (rate, base, VAT))"""

import sqlite3
import sys
from decimal import Decimal

SCHEMA = """
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '');
CREATE TABLE invoices (
    id INTEGER PRIMARY KEY AUTOINCREMENT, number TEXT NOT NULL UNIQUE,
    issue_date TEXT NOT NULL, due_date TEXT NOT NULL DEFAULT '',
    customer_name TEXT NOT NULL, customer_address TEXT NOT NULL DEFAULT '',
    customer_tax_no TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '',
    subtotal TEXT NOT NULL, vat_total TEXT NOT NULL, grand_total TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE invoice_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    invoice_id INTEGER NOT NULL REFERENCES invoices(id) ON DELETE CASCADE,
    position INTEGER NOT NULL, description TEXT NOT NULL, unit TEXT NOT NULL DEFAULT 'пар.',
    quantity TEXT NOT NULL, price TEXT NOT NULL, vat_rate TEXT NOT NULL, base TEXT NOT NULL,
    vat_amount TEXT NOT NULL, total TEXT NOT NULL);
"""

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def make_database(path, invoices):
    """Writes the invoices, each item one of quantity 1 at its base, with the
    sums of the items as the invoice's sums."""
    db = sqlite3.connect(path)
    db.executescript(SCHEMA)
    for number, issued, due, buyer, tax, items in invoices:
        base = sum((Decimal(b) for _, b, _ in items), Decimal("0.00"))
        vat = sum((Decimal(v) for _, _, v in items), Decimal("0.00"))
        cursor = db.execute(
            "INSERT INTO invoices (number, issue_date, due_date, customer_name, customer_tax_no,"
            " subtotal, vat_total, grand_total) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            (number, issued, due, buyer, tax, str(base), str(vat), str(base + vat)))
        for position, (rate, b, v) in enumerate(items, 1):
            db.execute(
                "INSERT INTO invoice_items (invoice_id, position, description, quantity, price,"
                " vat_rate, base, vat_amount, total) VALUES (?, ?, 'Ставка', '1', ?, ?, ?, ?, ?)",
                (cursor.lastrowid, position, b, rate, b, v, str(Decimal(b) + Decimal(v))))
    db.commit()
    db.close()


def report():
    """Prints the differences; the exit status of the check."""
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} differences")
    return 1 if failures else 0
