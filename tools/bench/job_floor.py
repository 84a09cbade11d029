"""The floor: the module's whole job (the same seven requests: Auth, InitCde, GoToIdweb; Auth,
GetPrintUrl, the PDF, GetDevisDetail) on one kept connection with hand-written envelopes: the
least the line can cost, one connection and one handshake (one per request where the server does
not announce that it keeps connections).
  python3 job_floor.py SOAP_ADDRESS PDF_FILE [CA_FILE]"""

import http.client
import re
import ssl
import sys
import time
import urllib.parse

sys.dont_write_bytecode = True  # nothing written into the source tree
from fitter_moments import FitterMoments  # noqa: E402

CODE, ARTISAN, PASS = "bench-fitter", "ART0042", "5d1e9b07c4a2f3e86b0d7c9a1e4f2b63"


def envelope(operation, arguments):
    parts = "".join(f'<{name} xsi:type="xsd:string">{value}</{name}>'
                    for name, value in arguments)
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"'
            ' xmlns:ns1="urn:WSQuonnet" xmlns:xsd="http://www.w3.org/2001/XMLSchema"'
            ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"'
            ' SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">'
            f"<SOAP-ENV:Body><ns1:{operation}>{parts}</ns1:{operation}>"
            "</SOAP-ENV:Body></SOAP-ENV:Envelope>").encode()


def value(body, name):
    match = re.search(rf"<{name}[^>]*>([^<]*)</{name}>".encode(), body)
    if not match:
        sys.exit(f"no {name} in {body[:300]!r}")
    return match.group(1).decode()


def main():
    started = time.monotonic()
    fitter_moment = FitterMoments()
    address, pdf_file = sys.argv[1], sys.argv[2]
    ca = sys.argv[3] if len(sys.argv) > 3 else None
    url = urllib.parse.urlsplit(address)
    if url.scheme == "https":
        connection = http.client.HTTPSConnection(
            url.hostname, url.port, context=ssl.create_default_context(cafile=ca))
    else:
        connection = http.client.HTTPConnection(url.hostname, url.port)

    def exchange(method, path, body=None, headers=None):
        connection.request(method, path, body=body, headers=headers or {})
        answer = connection.getresponse()
        data = answer.read()
        if answer.getheader("Keep-Alive") is None:
            connection.close()  # not announced as kept: the next request opens a new one
        if answer.status != 200:
            sys.exit(f"{method} {path}: {answer.status} {data[:300]!r}")
        return data

    def call(operation, *arguments):
        return exchange("POST", url.path, envelope(operation, arguments),
                        {"Content-Type": "text/xml; charset=utf-8",
                         "SOAPAction": f'"urn:WSQuonnet#{operation}"'})

    answer = call("Auth", ("code", CODE), ("authpass", PASS), ("version", "3"), ("session", ""),
                  ("authkey", ""))
    session, authkey = value(answer, "session"), value(answer, "authkey")
    cle = value(call("InitCde", ("session", session), ("authkey", authkey), ("code", CODE),
                     ("artisan", ARTISAN), ("refcdemin", ""), ("nonegoce", ""),
                     ("enteteperso", "")), "return")
    call("GoToIdweb", ("session", session), ("authkey", authkey), ("code", CODE),
         ("UniqCode", "R3NWQX82HKTJZD5M"))
    fitter_moment()
    answer = call("Auth", ("code", CODE), ("authpass", PASS), ("version", ""),
                  ("session", session), ("authkey", authkey))
    session, authkey = value(answer, "session"), value(answer, "authkey")
    keys = (("session", session), ("authkey", authkey), ("code", CODE), ("cle", cle),
            ("artisan", ARTISAN))
    pdf = urllib.parse.urlsplit(value(call("GetPrintUrl", *keys), "return"))
    fitter_moment()
    with open(pdf_file, "wb") as f:
        f.write(exchange("GET", pdf.path))
    fitter_moment()
    call("GetDevisDetail", *keys)
    connection.close()

    print(f"{(time.monotonic() - started - fitter_moment.total) * 1000:.1f}")


if __name__ == "__main__":
    main()
