"""The second peer: zeep doing the module's whole job, each phase with one requests Session
(kept connections), as its documentation advises; the PDF through the retrieval's Session.
  python3 job_zeep.py SOAP_ADDRESS PDF_FILE [CA_FILE]
Prints the job's duration in milliseconds.
The WSDL is read from the substitute service's file, so that no client fetches it over the line."""

import os
import sys
import time
import tempfile

import requests
import zeep
from zeep.transports import Transport

sys.dont_write_bytecode = True  # nothing written into the source tree
from fitter_moments import FitterMoments  # noqa: E402

WSDL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "substitute-service",
                    "WSQuonNet.wsdl")
BINDING = "{urn:WSQuonnet}WSQuonNetBinding"

# The two schemas the WSDL imports by namespace only, reduced to what it refers to: zeep would
# otherwise fetch them from the internet.
LOCAL_SCHEMAS = {
    "http://schemas.xmlsoap.org/soap/encoding/": b"""<?xml version="1.0"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema"
    xmlns:tns="http://schemas.xmlsoap.org/soap/encoding/"
    targetNamespace="http://schemas.xmlsoap.org/soap/encoding/">
  <xsd:attribute name="arrayType" type="xsd:string"/>
  <xsd:complexType name="Array">
    <xsd:sequence>
      <xsd:any minOccurs="0" maxOccurs="unbounded" processContents="lax"/>
    </xsd:sequence>
    <xsd:attribute ref="tns:arrayType"/>
    <xsd:anyAttribute processContents="lax"/>
  </xsd:complexType>
</xsd:schema>""",
    "http://schemas.xmlsoap.org/wsdl/": b"""<?xml version="1.0"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema"
    targetNamespace="http://schemas.xmlsoap.org/wsdl/">
  <xsd:attribute name="arrayType" type="xsd:string"/>
</xsd:schema>""",
}


class LocalSchemasTransport(Transport):
    """Documents come from local files and LOCAL_SCHEMAS only; requests go to the service."""

    def load(self, url):
        if url in LOCAL_SCHEMAS:
            return LOCAL_SCHEMAS[url]
        if url.startswith(("http:", "https:")):
            raise RuntimeError(f"refused to fetch {url}")
        return super().load(url)
CODE, ARTISAN, PASS = "bench-fitter", "ART0042", "5d1e9b07c4a2f3e86b0d7c9a1e4f2b63"


def service(address, ca, wsdl):
    session = requests.Session()
    session.trust_env = False  # neither a proxy nor a CA bundle named in the environment
    session.verify = ca or True
    client = zeep.Client(wsdl, transport=LocalSchemasTransport(session=session))
    return session, client.create_service(BINDING, address)


def main():
    started = time.monotonic()
    fitter_moment = FitterMoments()
    address, pdf_file = sys.argv[1], sys.argv[2]
    ca = sys.argv[3] if len(sys.argv) > 3 else None
    with open(WSDL, encoding="utf-8") as f:
        text = f.read().replace("__SOAP_ADDRESS__", address)
    with tempfile.NamedTemporaryFile("w", suffix=".wsdl", delete=False) as f:
        f.write(text)
        wsdl = f.name
    try:
        session, opening = service(address, ca, wsdl)
        auth = opening.Auth(CODE, PASS, "3", "", "")
        cle = opening.InitCde(auth["session"], auth["authkey"], CODE,
                              ARTISAN + "#https://127.0.0.1:9/passerelle", "", "", "")
        opening.GoToIdweb(auth["session"], auth["authkey"], CODE, "R3NWQX82HKTJZD5M")
        session.close()

        session, retrieval = service(address, ca, wsdl)
        fitter_moment()
        auth = retrieval.Auth(CODE, PASS, "", auth["session"], auth["authkey"])
        keys = (auth["session"], auth["authkey"], CODE, cle, ARTISAN)
        pdf_address = retrieval.GetPrintUrl(*keys)
        fitter_moment()
        pdf = session.get(pdf_address, timeout=60)
        if pdf.status_code != 200 or not pdf.content.startswith(b"%PDF-"):
            sys.exit(f"PDF not fetched: {pdf.status_code}")
        with open(pdf_file, "wb") as f:
            f.write(pdf.content)
        fitter_moment()
        retrieval.GetDevisDetail(*keys)
        session.close()
    finally:
        os.remove(wsdl)

    print(f"{(time.monotonic() - started - fitter_moment.total) * 1000:.1f}")


if __name__ == "__main__":
    main()
