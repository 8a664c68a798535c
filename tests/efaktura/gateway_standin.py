#!/usr/bin/env python3
"""A stand-in for the tax authority's e-invoice gateway, for the tests.

Listens on 127.0.0.1 (a free port, printed as "PORT <n>" on the first line of
its output) and answers as the gateway is documented to: the server time, the
send of a signed document and its current status. It checks what the gateway
checks that can be checked here: the four headers, the time window of five
minutes around its own clock, one request per second per user, the
certificate's serial and the RS256 signature (with the openssl command).
With --received, each document it takes is kept there as <EUID>.jws, the
compact JWS as it came, for a check to read back on its own. With
--tls-cert and --tls-key it answers over HTTPS with that certificate.
"""
import argparse
import base64
import datetime
import http.server
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import uuid
import zoneinfo

SKOPJE = zoneinfo.ZoneInfo("Europe/Skopje")


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


class Gateway:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.last_request = {}
        self.documents = {}  # docId -> euid
        self.statuses = {}  # euid -> status code
        self.log = open(args.log, "a", encoding="utf-8") if args.log else None

    def now(self):
        return datetime.datetime.now(SKOPJE).replace(tzinfo=None) + datetime.timedelta(
            seconds=self.args.clock_offset)

    def record(self, line):
        if self.log:
            self.log.write(line + "\n")
            self.log.flush()

    def verify(self, jws):
        parts = jws.split(".")
        if len(parts) != 3:
            return None
        try:
            header = json.loads(b64url_decode(parts[0]))
            payload = b64url_decode(parts[1])
            signature = b64url_decode(parts[2])
        except ValueError:
            return None
        if header.get("alg") != "RS256":
            return None
        with tempfile.TemporaryDirectory() as d:
            data = os.path.join(d, "data")
            sig = os.path.join(d, "sig")
            with open(data, "wb") as f:
                f.write((parts[0] + "." + parts[1]).encode())
            with open(sig, "wb") as f:
                f.write(signature)
            ok = subprocess.run(["openssl", "dgst", "-sha256", "-verify", self.args.public_key,
                                 "-signature", sig, data], capture_output=True).returncode == 0
        return payload if ok else None


def make_handler(gw):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, body, extra=None):
            data = json.dumps(body, ensure_ascii=False).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            for k, v in (extra or {}).items():
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(data)
            gw.record(f"{self.command} {self.path} {status} {body.get('errorStatus', {}).get('errorCode', '')}")

        def error(self, status, code, message, extra=None):
            self.answer(status, {"success": False, "createdDate": gw.now().isoformat(timespec="seconds"),
                                 "errorStatus": {"errorCode": code, "errorMessage": message,
                                                 "errorPropertyMap": {}}}, extra)

        def identity(self):
            user = self.headers.get("X-EUJP-ID")
            edb = self.headers.get("X-EDB")
            if not user:
                self.error(400, "E4016", "Missing request header X-EUJP-ID")
                return None
            if user != gw.args.eujp_id:
                self.error(400, "E4022", "Invalid X-EUJP-ID")
                return None
            with gw.lock:
                now = time.monotonic()
                last = gw.last_request.get(user)
                gw.last_request[user] = now
            if last is not None and now - last < 1.0:
                self.error(429, "E4007", "Too many requests", {"Retry-After": "1"})
                return None
            return user, edb

        def body(self):
            length = int(self.headers.get("Content-Length", "0"))
            raw = self.rfile.read(length)
            try:
                return json.loads(raw)
            except ValueError:
                self.error(400, "E40131", "Badly formatted JSON")
                return None

        def signed(self, edb):
            """The payload of a signed call, checked; None after an error answer."""
            serial = self.headers.get("X-SERIAL-NUMBER")
            if not edb or not serial:
                self.error(400, "E4016", "Missing request header")
                return None
            if edb != gw.args.edb:
                self.error(400, "E4023", "Invalid X-EDB")
                return None
            if serial.upper() != gw.args.serial.upper():
                self.error(400, "E5012", "Certificate serial number mismatch")
                return None
            body = self.body()
            if body is None:
                return None
            self.jws = body.get("jws", "") if isinstance(body, dict) else ""
            payload = gw.verify(self.jws) if isinstance(body, dict) else None
            if payload is None:
                self.error(400, "E4015", "Invalid signature")
                return None
            try:
                payload = json.loads(payload)
            except ValueError:
                self.error(400, "E40131", "Badly formatted JSON inside the JWS")
                return None
            stamp = payload.get("requestTimestamp", "")
            try:
                when = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S")
            except (TypeError, ValueError):
                self.error(400, "E40121", "Invalid requestTimestamp")
                return None
            if abs((when - gw.now()).total_seconds()) > 300:
                self.error(400, "E40122", "requestTimestamp outside the allowed window")
                return None
            outer = body.get("requestTimestamp")
            if outer is not None and outer != stamp:
                self.error(400, "E4020", "Request header mismatch")
                return None
            return payload

        def do_GET(self):
            if self.path != "/einvoice_api/api/v1/server-time":
                return self.error(404, "E404", "Not found")
            if self.identity() is None:
                return
            self.answer(200, {"timestamp": gw.now().isoformat(timespec="seconds")})

        def do_POST(self):
            ident = self.identity()
            if ident is None:
                return
            _, edb = ident
            if self.path == "/JSONReceiver/api/v1/sales-invoices/send":
                doc_type = self.headers.get("X-DOC-TYPE-CODE")
                if not doc_type:
                    return self.error(400, "E4016", "Missing request header X-DOC-TYPE-CODE")
                payload = self.signed(edb)
                if payload is None:
                    return
                document = payload.get("document") or {}
                header = document.get("header") or {}
                if header.get("docType") != doc_type:
                    return self.error(400, "E4020", "Request header mismatch")
                if (document.get("seller") or {}).get("sellerTin") != edb:
                    return self.error(400, "E4020", "Request header mismatch")
                storno = header.get("docStorno")
                if storno in (1, 2):
                    refs = [r.get("docNumberRef") for r in document.get("docReferences") or []]
                    if not any(r in gw.statuses for r in refs):
                        return self.error(400, "E1021", "Referenced document not found")
                with gw.lock:
                    if header.get("docId") in gw.documents:
                        return self.error(400, "E1023", "Invoice already exists for that ID")
                    euid = str(uuid.uuid4())
                    gw.documents[header.get("docId")] = euid
                    if gw.args.received:
                        with open(os.path.join(gw.args.received, euid + ".jws"), "w", encoding="ascii") as f:
                            f.write(self.jws)
                    gw.statuses[euid] = "01"
                    if storno in (1, 2):
                        for r in document.get("docReferences") or []:
                            if r.get("docNumberRef") in gw.statuses:
                                gw.statuses[r["docNumberRef"]] = "07" if storno == 1 else "09"
                stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"
                scheme = "https" if gw.args.tls_cert else "http"
                host = f"{scheme}://127.0.0.1:{self.server.server_address[1]}"
                return self.answer(200, {"euid": euid, "message": "Фактура успешно зачувана",
                                         "qr_link": f"{host}/euid/{euid}", "status": 200,
                                         "e_invoice_user": False, "timestamp": stamp})
            if self.path == "/einvoice_api/api/v1/documents/sales-invoice/current-status":
                payload = self.signed(edb)
                if payload is None:
                    return
                euid = payload.get("euid")
                code = gw.statuses.get(euid)
                if code is None:
                    return self.error(404, "E1021", "Document not found")
                names = {"01": "Испратена (Нова)", "03": "Прифатена", "07": "Сторнирана", "09": "Корегирана"}
                return self.answer(200, {"docStatus": {"euid": euid, "statusCode": code, "statusName": names[code]}})
            self.error(404, "E404", "Not found")

    return Handler


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--public-key", required=True)
    p.add_argument("--serial", required=True)
    p.add_argument("--eujp-id", required=True)
    p.add_argument("--edb", required=True)
    p.add_argument("--clock-offset", type=int, default=0, help="seconds the gateway's clock is ahead")
    p.add_argument("--log", help="a file that gets one line per answer")
    p.add_argument("--received", help="a folder that keeps each document taken as <EUID>.jws")
    p.add_argument("--tls-cert", help="a PEM certificate to answer over HTTPS with (its key in --tls-key)")
    p.add_argument("--tls-key")
    args = p.parse_args()
    gw = Gateway(args)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(gw))
    if args.tls_cert:
        # A client that refuses the certificate fails its handshake in accept(),
        # which the server counts as a failed connection and goes on.
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    # Ends with the test that started it, even when that test ends abruptly.
    parent = os.getppid()

    def watch_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
