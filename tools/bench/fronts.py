"""The servers in front of the substitute service for the slow-line benchmark, on 127.0.0.1:
 - nginx with a configuration of its own that keeps connections 5 s and says so
   ("Keep-Alive: timeout=5"), in plain HTTP and over TLS 1.3 and TLS 1.2, with session tickets
   and a session cache, certificates from a throw-away authority;
 - a front that closes each connection a moment after its answer without announcing it and reads
   nothing more, as the tests' LingeringCloseFront does."""

import asyncio
import os
import subprocess
import time
import urllib.request


def make_certificates(folder):
    """A throw-away authority and a certificate for 127.0.0.1; returns (ca, cert, key)."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Tavrel bench CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem")
    return tuple(os.path.join(folder, name) for name in ("ca.pem", "server.pem", "server.key"))


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx in the foreground with its own configuration; ports maps "none", "1.3" and "1.2"
    to where each listens."""

    def __init__(self, folder, backend_port, cert, key):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        os.chmod(folder, 0o755)  # the workers run as nobody
        self.ports = {tls: free_port() for tls in ("none", "1.3", "1.2")}
        location = f"""
        location / {{
            proxy_pass http://127.0.0.1:{backend_port};
            proxy_set_header Host $http_host;
            proxy_set_header X-Forwarded-Proto $scheme;
            proxy_max_temp_file_size 0;
        }}"""
        tls = lambda version: f"""
        ssl_certificate {cert};
        ssl_certificate_key {key};
        ssl_protocols TLSv{version};"""
        config = f"""
worker_processes 1;
daemon off;
pid {folder}/nginx.pid;
error_log {folder}/error.log;
events {{ worker_connections 256; }}
http {{
    access_log off;
    client_body_temp_path {folder}/body;
    proxy_temp_path {folder}/proxy;
    fastcgi_temp_path {folder}/fastcgi;
    uwsgi_temp_path {folder}/uwsgi;
    scgi_temp_path {folder}/scgi;
    # Kept 5 s, and said so: "Keep-Alive: timeout=5".
    keepalive_timeout 5s 5s;
    ssl_session_cache shared:TAVREL:1m;
    ssl_session_timeout 10m;
    ssl_session_tickets on;
    server {{
        listen 127.0.0.1:{self.ports["none"]};{location}
    }}
    server {{
        listen 127.0.0.1:{self.ports["1.3"]} ssl;{tls("1.3")}{location}
    }}
    server {{
        listen 127.0.0.1:{self.ports["1.2"]} ssl;{tls("1.2")}{location}
    }}
}}
"""
        path = os.path.join(folder, "nginx.conf")
        with open(path, "w") as f:
            f.write(config)
        self.log = open(os.path.join(folder, "stderr.log"), "wb")
        self.process = subprocess.Popen(["nginx", "-c", path, "-p", folder],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                urllib.request.urlopen(f"http://127.0.0.1:{self.ports['none']}/_control/ping",
                                       timeout=2).read()
                return
            except OSError:
                if self.process.poll() is not None:
                    break
                time.sleep(0.1)
        self.stop()
        raise RuntimeError(f"nginx did not start; see {folder}/error.log")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self.log.close()


class LingeringCloseFront:
    """Plain HTTP/1.1 answers without a "Connection" header, each connection closed lingerMs
    after its answer without reading further (one request per connection to the backend)."""

    def __init__(self, loop, backend_port, linger_ms=300):
        self.loop = loop
        self.backend_port = backend_port
        self.linger = linger_ms / 1000
        self.port = 0

    async def start(self):
        server = await asyncio.start_server(self._serve, "127.0.0.1", 0)
        self.port = server.sockets[0].getsockname()[1]

    async def _serve(self, reader, writer):
        try:
            head = await reader.readuntil(b"\r\n\r\n")
            length = 0
            lines = head.split(b"\r\n")
            for line in lines[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value.strip())
            body = await reader.readexactly(length)
            kept = [line for line in lines[1:] if line and
                    line.partition(b":")[0].strip().lower() != b"connection"]
            request = b"\r\n".join([lines[0], *kept, b"Connection: close", b"", b""]) + body
            backend_reader, backend_writer = await asyncio.open_connection(
                "127.0.0.1", self.backend_port)
            backend_writer.write(request)
            answer = await backend_reader.read()
            backend_writer.close()
            head_end = answer.index(b"\r\n\r\n")
            head_lines = answer[:head_end].split(b"\r\n")
            status = b"HTTP/1.1 " + head_lines[0].split(b" ", 1)[1]
            fields = [line for line in head_lines[1:]
                      if line.partition(b":")[0].strip().lower() != b"connection"]
            payload = answer[head_end + 4:]
            if not any(line.lower().startswith((b"content-length:", b"transfer-encoding:"))
                       for line in fields):
                fields.append(b"Content-Length: " + str(len(payload)).encode())
            writer.write(b"\r\n".join([status, *fields, b"", b""]) + payload)
            await writer.drain()
            await asyncio.sleep(self.linger)
        except (asyncio.IncompleteReadError, ConnectionError, OSError, ValueError):
            pass
        writer.transport.abort()
