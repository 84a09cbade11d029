"""A TCP proxy on 127.0.0.1 in front of the substitute service, in plain HTTP and over TLS (it
ends TLS itself with a certificate of a throw-away authority), that breaks connections the way a
poor line and the fronts before a real service do.

Each connection that brings a request draws its fate when the request's first bytes arrive, from
the seed, the job and its rank among the job's connections, so that a job is replayed by running
it again with the same seed:
 - reset-before-request: reset (RST), the request unread;
 - idle-close: closed (FIN), the request unread and not forwarded: the crossing of a server's
   idle close with the request, made certain. Only a connection that sat idle, opened ahead of
   its request, can meet it;
 - reset-after-request: the request forwarded and answered by the service, the client reset
   before any byte of the answer;
 - cut-mid-answer: the answer's head and half its body, then the connection closed (reset when
   the answer did not announce its length, so that the cut always shows);
 - stall: the request forwarded, the answer held back until the client gives up;
 - front-503: a front's "503 Service Unavailable", the request not forwarded.
A connection without a fault forwards its request and relays the whole answer.

It is driven through stdin, one command a line, each answered on stdout with one line:
  job <number> <phase>   the connections' requests from now on belong to that job and phase: ok
  fates <number>         that job's fates, a JSON list of objects
  quit
and prints "ready <plain port> <tls port> <authority certificate>" once it listens. Every fate is
also appended to the log file as a JSON line."""

import argparse
import asyncio
import json
import os
import random
import socket
import ssl
import struct
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "bench"))
from fronts import make_certificates  # noqa: E402

KINDS = ("reset-before-request", "idle-close", "reset-after-request", "cut-mid-answer", "stall",
         "front-503")
MAX_HEAD = 64 * 1024


def reset(writer):
    """Closes with a reset: no lingering, the peer gets RST rather than FIN."""
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    writer.transport.abort()


def operation_of(head):
    """The SOAP operation a request head names (its SOAPAction), or "PDF", or its path."""
    lines = head.split(b"\r\n")
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"soapaction":
            action = value.strip().strip(b'"')
            return action.replace(b"/", b"#").rsplit(b"#", 1)[-1].decode("latin-1") or "?"
    parts = lines[0].split(b" ")
    path = parts[1].decode("latin-1") if len(parts) > 1 else "?"
    return "PDF" if path.startswith("/pdf/") else path.split("?")[0]


def content_length(head):
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return int(value.strip())
    return None


class FaultProxy:
    def __init__(self, loop, args):
        self.loop = loop
        self.args = args
        self.job = 0
        self.phase = "none"
        self.ranks = {}  # job -> connections of the job that brought a request
        self.fates = {}  # job -> list of fates
        self.log = open(args.log, "a", encoding="utf-8") if args.log else None
        self.ports = {}

    async def start(self, tls_context):
        for transport, context in (("plain", None), ("tls", tls_context)):
            server = await asyncio.start_server(
                lambda r, w, t=transport: self._serve(r, w, t), "127.0.0.1", 0, ssl=context,
                limit=MAX_HEAD)
            self.ports[transport] = server.sockets[0].getsockname()[1]

    def enter(self, job, phase):
        self.job = job
        self.phase = phase

    def _draw(self, idle_ms):
        """The fate of the job's next connection with a request."""
        job = self.job
        rank = self.ranks.get(job, 0)
        self.ranks[job] = rank + 1
        draw = random.Random(f"{self.args.seed}:{job}:{rank}")
        kind = "none"
        if draw.random() < self.args.rate:
            idle = idle_ms >= self.args.idle_ms
            kind = draw.choice([k for k in KINDS if idle or k != "idle-close"])
        return rank, kind

    def _record(self, fate):
        self.fates.setdefault(fate["job"], []).append(fate)
        if self.log:
            self.log.write(json.dumps(fate) + "\n")
            self.log.flush()

    async def _serve(self, reader, writer, transport):
        opened = self.loop.time()
        try:
            data = await reader.read(MAX_HEAD)
            if not data:
                writer.close()
                return  # opened ahead and never used
            idle_ms = round((self.loop.time() - opened) * 1000)
            rank, kind = self._draw(idle_ms)
            fate = {"job": self.job, "phase": self.phase, "connection": rank,
                    "transport": transport, "idle_ms": idle_ms, "kind": kind,
                    "operation": "?"}
            while b"\r\n\r\n" not in data and len(data) < MAX_HEAD:
                more = await reader.read(MAX_HEAD)
                if not more:
                    break
                data += more
            head = data.split(b"\r\n\r\n", 1)[0]
            fate["operation"] = operation_of(head)
            self._record(fate)
            if kind == "reset-before-request":
                reset(writer)
                return
            if kind == "idle-close":
                writer.close()
                return
            need = len(head) + 4 + (content_length(head) or 0)
            if len(data) < need:
                data += await reader.readexactly(need - len(data))
            if kind == "front-503":
                body = b"<html><body><h1>503 Service Unavailable</h1></body></html>\n"
                writer.write(b"HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/html\r\n"
                             b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body) + body)
                await writer.drain()
                writer.close()
                return
            answer = await self._forward(data)
            await self._answer(reader, writer, kind, answer)
        except (ConnectionError, OSError, asyncio.IncompleteReadError, ssl.SSLError, ValueError):
            writer.transport.abort()

    async def _forward(self, request):
        """The service's whole answer to request (it closes each connection after its answer)."""
        backend_reader, backend_writer = await asyncio.open_connection(
            "127.0.0.1", self.args.backend)
        try:
            backend_writer.write(request)
            await backend_writer.drain()
            return await asyncio.wait_for(backend_reader.read(), 60)
        finally:
            backend_writer.close()

    async def _answer(self, reader, writer, kind, answer):
        if kind == "reset-after-request":
            reset(writer)
        elif kind == "cut-mid-answer":
            head, _, body = answer.partition(b"\r\n\r\n")
            writer.write(head + b"\r\n\r\n" + body[:len(body) // 2])
            await writer.drain()
            if content_length(head) is None:
                reset(writer)
            else:
                writer.close()
        elif kind == "stall":
            # The client's time-out ends it: it closes its side, or the cap does.
            try:
                await asyncio.wait_for(reader.read(), self.args.stall_ms / 1000)
            except asyncio.TimeoutError:
                pass
            reset(writer)
        else:
            writer.write(answer)
            await writer.drain()
            writer.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--backend", type=int, required=True, help="the service's port")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rate", type=float, default=0.1, help="faults per connection, 0 to 1")
    parser.add_argument("--idle-ms", type=int, default=150,
                        help="a connection whose request came this late sat idle")
    parser.add_argument("--stall-ms", type=int, default=30000,
                        help="longest a stalled connection is held")
    parser.add_argument("--log", help="file the fates are appended to")
    args = parser.parse_args()

    folder = tempfile.TemporaryDirectory(prefix="tavrel-faults-")
    authority, certificate, key = make_certificates(folder.name)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(certificate, key)

    loop = asyncio.new_event_loop()
    proxy = FaultProxy(loop, args)
    thread = threading.Thread(target=loop.run_forever, daemon=True)
    thread.start()

    def on_loop(function, *arguments):
        async def run():
            return function(*arguments)
        return asyncio.run_coroutine_threadsafe(run(), loop).result(30)

    asyncio.run_coroutine_threadsafe(proxy.start(context), loop).result(30)
    print(f"ready {proxy.ports['plain']} {proxy.ports['tls']} {authority}", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "job" and len(words) == 3:
            on_loop(proxy.enter, int(words[1]), words[2])
            print("ok", flush=True)
        elif words[0] == "fates" and len(words) == 2:
            fates = on_loop(lambda job: list(proxy.fates.pop(job, [])), int(words[1]))
            print(json.dumps(fates), flush=True)
        elif words[0] == "quit":
            break
        else:
            print("error unknown command", flush=True)
    loop.call_soon_threadsafe(loop.stop)
    thread.join(5)
    folder.cleanup()


if __name__ == "__main__":
    main()
