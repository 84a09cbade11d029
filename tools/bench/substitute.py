"""The substitute quote service for the benchmark and the kill test: starts it on 127.0.0.1,
fills a quote with generated lines, calls GetDevisDetail by hand to save its response bytes."""

import base64
import json
import os
import random
import subprocess
import time
import urllib.error
import urllib.parse
import urllib.request

SUBSTITUTE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                              "substitute-service")
SESSION, AUTHKEY = "SBENCH0001", "KBENCH0001"
USER_CODE, ARTISAN = "bench-fitter", "ART0042"


class SubstituteService:
    def __init__(self, port, state_dir, log_path):
        self.port = port
        self.origin = f"http://127.0.0.1:{port}"
        os.makedirs(state_dir, exist_ok=True)
        if _answers(self.origin + "/"):
            raise RuntimeError(f"port {port} on 127.0.0.1 is taken; stop what listens there")
        self.log = open(log_path, "wb")
        env = dict(os.environ, TAVREL_SUBSTITUTE_STATE=state_dir)
        self.process = subprocess.Popen(
            ["php", "-S", f"127.0.0.1:{port}", "-t", SUBSTITUTE_DIR,
             os.path.join(SUBSTITUTE_DIR, "router.php")],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        for _ in range(100):
            if _answers(self.origin + "/_control/ping"):
                break
            time.sleep(0.1)
        else:
            self.stop()
            raise RuntimeError(f"the substitute service did not start; see {log_path}")
        self.control("session", session=SESSION, authkey=AUTHKEY)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self.log.close()

    def control(self, action, body=None, **query):
        url = f"{self.origin}/_control/{action}?" + urllib.parse.urlencode(query)
        with urllib.request.urlopen(urllib.request.Request(url, data=body), timeout=120) as r:
            return json.load(r)

    def make_quote(self, line_count, picture_bytes=30_000):
        """A quote of line_count generated lines, each with a picture of picture_bytes (in
        base64 in the response: 1,000 lines make about 40 MB); returns its key."""
        body = json.dumps(quote_lines(line_count, picture_bytes)).encode()
        return self.control("lines", body=body, cle="")["cle"]

    @property
    def soap_address(self):
        return self.origin + "/api/index.php"

    def get_devis_detail_bytes(self, cle):
        """The raw body the service answers to GetDevisDetail for that quote."""
        envelope = (
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"'
            ' xmlns:ns1="urn:WSQuonnet"'
            ' SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">'
            "<SOAP-ENV:Body><ns1:GetDevisDetail>"
            f"<session>{SESSION}</session><authkey>{AUTHKEY}</authkey><code>{USER_CODE}</code>"
            f"<cle>{cle}</cle><artisan>{ARTISAN}</artisan>"
            "</ns1:GetDevisDetail></SOAP-ENV:Body></SOAP-ENV:Envelope>").encode()
        request = urllib.request.Request(
            self.soap_address, data=envelope,
            headers={"Content-Type": "text/xml; charset=utf-8",
                     "SOAPAction": '"urn:WSQuonnet#GetDevisDetail"'})
        with urllib.request.urlopen(request, timeout=120) as r:
            return r.read()


def quote_lines(line_count, picture_bytes):
    """Lines as a configurator makes them: French texts with accents, an ampersand and angle
    brackets, a two-line detail, and a picture that makes up most of the size. Every character
    is one Windows-1252 holds, so that every client writes the same bytes."""
    rng = random.Random(20240611)
    lines = []
    for i in range(1, line_count + 1):
        lines.append({
            "libelle": f"Façade chêne & noyer <n° {i}> « Élégance »",
            "detail": f"H 720 × L {600 + i % 7 * 50} mm\nMélaminé blanc, poignée œil-de-bœuf",
            "localisation": f"Séjour — mur {i % 4 + 1}",
            "image_b64": base64.b64encode(rng.randbytes(picture_bytes)).decode(),
            "prixpublic": f"{100 + i % 90}.{i % 100:02d}",
            "quantite": str(1 + i % 5),
            "ecotaxe": f"0.{i % 60:02d}",
            "prixligne": f"{(100 + i % 90) * (1 + i % 5)}.00",
        })
    return lines


def _answers(url):
    try:
        with urllib.request.urlopen(url, timeout=2):
            return True
    except urllib.error.HTTPError:
        return True
    except OSError:
        return False
