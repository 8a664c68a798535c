#!/usr/bin/env python3
"""The benchmark's peer: the invoice page drawn with ReportLab.

Draws the same page as create_pdf from the invoice that `pdf_bench --dump`
writes (the same items, note and company, the same cells, sizes and page
breaks, Liberation Sans embedded as subsets, compressed pages) with
ReportLab's canvas, which is its fastest way to a page, writes it to its file
as the program writes a PDF (a new file beside the destination, renamed over
it) and times both.

usage: reportlab_invoice.py INVOICE.json --repetitions N --json OUT.json
"""
import argparse
import io
import json
import math
import os
import pathlib
import secrets
import shutil
import statistics
import time

from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

PAGE_W, PAGE_H = 210 * mm, 297 * mm
MARGIN, BREAK = 14, 279
COLUMNS = [(9, "Р.б.", "r"), (53, "Артикл / услуга", "l"), (13, "Ед.", "r"), (14, "Кол.", "r"),
           (25, "Цена без ДДВ", "r"), (12, "ДДВ", "r"), (27, "Основа", "r"), (29, "Вкупно", "r")]
FONTS = {"regular": "LiberationSans", "bold": "LiberationSans-Bold"}


def register(regular, bold):
    pdfmetrics.registerFont(TTFont(FONTS["regular"], regular))
    pdfmetrics.registerFont(TTFont(FONTS["bold"], bold))


def fmt(text):
    whole, _, cents = f"{float(text):.2f}".partition(".")
    sign = "-" if whole.startswith("-") else ""
    whole = whole.lstrip("-")
    groups = []
    while whole:
        groups.insert(0, whole[-3:])
        whole = whole[:-3]
    return f"{sign}{' '.join(groups)}.{cents}"


class Page:
    """The cell-and-cursor model over a ReportLab canvas, in millimetres from the top."""

    def __init__(self, c):
        self.c, self.x, self.y = c, MARGIN, MARGIN
        self.font, self.size = FONTS["regular"], 9

    def use(self, style, size):
        self.font, self.size = FONTS[style], size

    def cell(self, w, h, text="", border=None, align="l", fill=False):
        if w == 0:
            w = 210 - MARGIN - self.x
        if self.y + h > BREAK + 1e-9:
            self.c.showPage()
            self.y = MARGIN
        c, left, top = self.c, self.x * mm, PAGE_H - self.y * mm
        if fill:
            c.setFillColorRGB(237 / 255, 242 / 255, 247 / 255)
            c.rect(left, top - h * mm, w * mm, h * mm, stroke=0, fill=1)
            c.setFillColorRGB(0, 0, 0)
        if border == "all":
            c.rect(left, top - h * mm, w * mm, h * mm, stroke=1, fill=0)
        elif border == "top":
            c.line(left, top, left + w * mm, top)
        if text:
            c.setFont(self.font, self.size)
            width = pdfmetrics.stringWidth(text, self.font, self.size)
            baseline = top - (h * mm + 0.716 * self.size) / 2
            if align == "r":
                c.drawString(left + w * mm - mm - width, baseline, text)
            elif align == "c":
                c.drawString(left + (w * mm - width) / 2, baseline, text)
            else:
                c.drawString(left + mm, baseline, text)
        self.x += w

    def line_feed(self, h):
        self.x = MARGIN
        self.y += h

    def width(self, text):
        return pdfmetrics.stringWidth(text, self.font, self.size) / mm

    def table_cell(self, style, size, w, h, text, border=None, align="l", cut=False):
        """A cell whose text, when wider than its room, is set smaller in
        half points down to 5 pt, then (with `cut`) cut to fit, as the program
        sets its table cells."""
        self.use(style, size)
        room = w - 2
        natural = self.width(text)
        if natural > room:
            exact = size * room / natural * (1 - 1e-9)
            fitting = math.floor(exact / 0.5) * 0.5 or exact
            if fitting < 5 and cut:
                self.size = 5
                while text and self.width(text) > room:
                    text = text[:-1]
            else:
                self.size = fitting
        self.cell(w, h, text, border, align)
        self.size = size

    def break_lines(self, w, text):
        """The lines a wrapped cell of width `w` prints `text` in: broken
        after the last space that fits, as the program breaks them."""
        room = w - 2
        lines = []
        for paragraph in text.splitlines() or [""]:
            while True:
                used, last_space, cut = 0.0, -1, len(paragraph)
                for at, ch in enumerate(paragraph):
                    used += self.width(ch)
                    if ch == " ":
                        last_space = at
                    if used > room and at > 0:
                        cut = at
                        break
                if cut == len(paragraph):
                    lines.append(paragraph)
                    break
                if last_space > 0:
                    lines.append(paragraph[:last_space])
                    paragraph = paragraph[last_space + 1:]
                else:
                    lines.append(paragraph[:cut])
                    paragraph = paragraph[cut:]
                if not paragraph:
                    break
        return lines


def draw(invoice, out):
    c = canvas.Canvas(out, pagesize=(PAGE_W, PAGE_H), pageCompression=1)
    c.setLineWidth(0.2 * mm)
    p = Page(c)
    row, company, items = invoice["invoice"], invoice["company"], invoice["items"]
    p.use("regular", 8)
    p.cell(0, 5, f"с.бр. {row['id']:03d}")
    p.line_feed(7)
    p.use("bold", 20)
    p.cell(0, 10, f"ФАКТУРА бр. {row['number']}")
    p.line_feed(12)
    left = [("bold", 11, 6, company.get("company_name", "")),
            ("regular", 9, 5, company.get("company_address", "")),
            ("regular", 9, 5, "ЕДБ: " + company.get("company_tax_no", "")),
            ("regular", 9, 5, company.get("company_contact", ""))]
    right = [("bold", 11, 6, "Датум: " + row["issue_date"]),
             ("regular", 9, 5, "Рок на плаќање: " + row["due_date"]),
             ("bold", 9, 5, "До: " + row["customer_name"]),
             ("regular", 9, 5, row["customer_address"]),
             ("regular", 9, 5, "ЕДБ: " + row["customer_tax_no"])]
    for i in range(max(len(left), len(right))):
        height = max(t[2] for t in (left[i:i + 1] + right[i:i + 1]))
        for column, width in ((left, 95), (right, 87)):
            if i < len(column):
                p.use(column[i][0], column[i][1])
                p.cell(width, height, column[i][3])
            else:
                p.cell(width, height)
        p.line_feed(height)
    p.line_feed(5)
    p.use("bold", 7)
    for width, heading, _ in COLUMNS:
        p.cell(width, 8, heading, "all", "c", True)
    p.line_feed(8)
    p.use("regular", 7)
    groups = {}
    for item in items:
        description = item["description"]
        if len(description) > 42:
            description = description[:39] + "..."
        texts = [str(item["position"]), description, item["unit"], item["quantity"],
                 fmt(item["price"]), item["vat_rate"] + "%", fmt(item["base"]), fmt(item["total"])]
        for column, ((width, _, align), text) in enumerate(zip(COLUMNS, texts)):
            p.table_cell("regular", 7, width, 7, text, "all", align, cut=column in (1, 2))
        p.line_feed(7)
        base, vat = groups.get(item["vat_rate"], (0.0, 0.0))
        groups[item["vat_rate"]] = (base + float(item["base"]), vat + float(item["vat_amount"]))
    p.line_feed(5)
    p.x = 98
    p.use("bold", 8)
    for width, text in ((35, "ДДВ стапка"), (31, "Основа"), (30, "ДДВ износ")):
        p.cell(width, 7, text, "all", "c")
    p.line_feed(7)
    for rate in sorted(groups, key=float):
        p.x = 98
        p.table_cell("regular", 8, 35, 7, f"ДДВ {rate}%", "all")
        p.table_cell("regular", 8, 31, 7, fmt(groups[rate][0]), "all", "r")
        p.table_cell("regular", 8, 30, 7, fmt(groups[rate][1]), "all", "r")
        p.line_feed(7)
    # The totals, and the amount to pay where rounding changes it; left of
    # them, row by row, the amount in words.
    totals = [("Вкупно без ДДВ", fmt(row["subtotal"])), ("Вкупно ДДВ", fmt(row["vat_total"])),
              ("ВКУПНО", fmt(row["grand_total"]))]
    if float(row["payable"]) != float(row["grand_total"]):
        totals.append(("Вкупно за плаќање", fmt(row["payable"])))
    p.use("regular", 8)
    words = p.break_lines(106, "Со зборови: " + row["payable_words"])
    for i in range(max(len(words), len(totals))):
        p.x = MARGIN
        p.use("regular", 8)
        p.cell(106, 7, words[i] if i < len(words) else "")
        if i < len(totals):
            p.x = 122
            p.table_cell("bold", 9, 38, 7, totals[i][0], "all")
            p.table_cell("bold", 9, 34, 7, totals[i][1] + " ден.", "all", "r")
        p.line_feed(7)
    if row["note"]:
        p.line_feed(8)
        p.use("bold", 9)
        p.cell(0, 5, "Забелешка:")
        p.line_feed(5)
        p.use("regular", 9)
        for line in p.break_lines(210 - 2 * MARGIN, row["note"]):
            p.cell(0, 5, line)
            p.line_feed(5)
    p.line_feed(22)
    p.use("regular", 9)
    p.cell(70, 6, "Фактурирал:", "top", "c")
    p.cell(42, 6)
    p.cell(70, 6, "Примил:", "top", "c")
    c.showPage()
    c.save()


def write_beside(destination, data):
    """Writes `data` to `destination` as the program writes a PDF: into a new
    file beside it, then renamed over it."""
    while True:
        beside = destination.parent / f".write-{secrets.token_hex(8)}.tmp"
        try:
            fd = os.open(beside, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
            break
        except FileExistsError:
            continue
    try:
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
    finally:
        os.close(fd)
    os.replace(beside, destination)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("invoice")
    parser.add_argument("--repetitions", type=int, default=10)
    parser.add_argument("--json")
    args = parser.parse_args()
    invoice = json.load(open(args.invoice, encoding="utf-8"))
    register(invoice["fonts"]["regular"], invoice["fonts"]["bold"])
    draw(invoice, io.BytesIO())  # the fonts' tables parsed once, as create_pdf keeps them
    rounds = max(2 * args.repetitions, 20)
    destination = pathlib.Path(invoice["destination"])
    write_beside(destination, b"%PDF-1.4\n")  # so that the first round replaces a file too

    def timed(name_of_round):
        """Median wall and CPU (user and system) seconds of a round, and the size."""
        times, cpu_times, size = [], [], 0
        for i in range(rounds):
            start, cpu_start = time.perf_counter(), time.process_time()
            out = io.BytesIO()
            draw(invoice, out)
            write_beside(name_of_round(i), out.getvalue())
            times.append(time.perf_counter() - start)
            cpu_times.append(time.process_time() - cpu_start)
            size = len(out.getvalue())
        return statistics.median(times), statistics.median(cpu_times), size

    # The same file replaced every round, as BM_CreatePdf does; then a new
    # file every round, as BM_CreatePdfNewFile does, removed afterwards.
    seconds, cpu_seconds, size = timed(lambda i: destination)
    new_files = destination.parent / (destination.stem + "-new")
    new_files.mkdir(exist_ok=True)
    new_seconds, new_cpu_seconds, _ = timed(lambda i: new_files / f"{i}.pdf")
    shutil.rmtree(new_files)
    result = {"items": len(invoice["items"]), "seconds": seconds, "cpu_seconds": cpu_seconds,
              "new_file_seconds": new_seconds, "new_file_cpu_seconds": new_cpu_seconds,
              "bytes": size, "rates": len({i["vat_rate"] for i in invoice["items"]})}
    print(f"ReportLab, {result['items']} items: {seconds * 1e3:.2f} ms "
          f"({cpu_seconds * 1e3:.2f} ms of CPU), a new file each time {new_seconds * 1e3:.2f} ms "
          f"({new_cpu_seconds * 1e3:.2f} ms of CPU), {size / 1024:.1f} KB, "
          f"{result['rates']} VAT rates (medians of {rounds})")
    if args.json:
        json.dump(result, open(args.json, "w"))


if __name__ == "__main__":
    main()
