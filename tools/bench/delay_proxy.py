"""A TCP proxy on 127.0.0.1 that plays a slow line: each direction is delayed by half the round
trip, and a new connection pays one round trip before its first byte goes on (the TCP handshake a
real line charges; on loopback connect() returns at once). It counts the connections of a run and,
from the first bytes of each, its TLS handshake: full or resumed.

Bandwidth is not limited and the packets are not reordered: the figures show round trips only."""

import asyncio
import struct
import threading


def _extensions(data, offset):
    """The extension types of a hello from offset, or None when they do not fit."""
    if offset + 2 > len(data):
        return set()
    (length,) = struct.unpack_from("!H", data, offset)
    offset += 2
    end = min(offset + length, len(data))
    types = {}
    while offset + 4 <= end:
        kind, size = struct.unpack_from("!HH", data, offset)
        types[kind] = data[offset + 4:offset + 4 + size]
        offset += 4 + size
    return types


def parse_hello(data):
    """(session id, extensions) of the ClientHello or ServerHello at the start of data, or None
    while it is incomplete or not TLS."""
    if len(data) < 9 or data[0] != 22:  # handshake record
        return None
    (record_length,) = struct.unpack_from("!H", data, 3)
    if len(data) < 5 + record_length:
        return None
    body = data[5:5 + record_length]
    kind = body[0]
    if kind not in (1, 2):
        return None
    offset = 4 + 2 + 32  # handshake header, version, random
    sid_length = body[offset]
    session_id = bytes(body[offset + 1:offset + 1 + sid_length])
    offset += 1 + sid_length
    if kind == 1:  # ClientHello: cipher suites, compression methods
        (suites,) = struct.unpack_from("!H", body, offset)
        offset += 2 + suites
        offset += 1 + body[offset]
    else:  # ServerHello: one suite, one method
        offset += 3
    return session_id, _extensions(body, offset)


PRE_SHARED_KEY = 41
SUPPORTED_VERSIONS = 43


class Counters:
    def __init__(self):
        self.connections = 0
        self.full = 0
        self.resumed = 0


class DelayProxy:
    """Listens on 127.0.0.1:<port> (free) and forwards to 127.0.0.1:target_port."""

    def __init__(self, loop, target_port):
        self.loop = loop
        self.target_port = target_port
        self.rtt = 0.0  # seconds; read when a connection starts
        self.counters = Counters()
        self.server = None
        self.port = 0

    async def start(self):
        self.server = await asyncio.start_server(self._serve, "127.0.0.1", 0)
        self.port = self.server.sockets[0].getsockname()[1]

    def reset(self, rtt_ms):
        self.rtt = rtt_ms / 1000
        self.counters = Counters()

    async def _serve(self, client_reader, client_writer):
        counters = self.counters
        counters.connections += 1
        rtt = self.rtt
        opened = self.loop.time()
        try:
            server_reader, server_writer = await asyncio.open_connection(
                "127.0.0.1", self.target_port)
        except OSError:
            client_writer.close()
            return
        hello = {}
        up = self._pipe(client_reader, server_writer, rtt / 2, opened + rtt,
                        lambda chunk: self._inspect(hello, "client", chunk, counters))
        down = self._pipe(server_reader, client_writer, rtt / 2, 0,
                          lambda chunk: self._inspect(hello, "server", chunk, counters))
        await asyncio.gather(up, down, return_exceptions=True)

    def _inspect(self, hello, side, chunk, counters):
        """Gathers the first bytes each way until both hellos are read, then judges the
        handshake once."""
        if hello.get("done"):
            return
        hello[side + "_bytes"] = hello.get(side + "_bytes", b"") + chunk
        if side + "_hello" not in hello:
            parsed = parse_hello(hello[side + "_bytes"])
            if parsed is not None:
                hello[side + "_hello"] = parsed
            elif len(hello[side + "_bytes"]) > 65536 or hello[side + "_bytes"][:1] not in (
                    b"\x16", b""):
                hello["done"] = True  # not TLS
                return
        if "client_hello" in hello and "server_hello" in hello:
            hello["done"] = True
            client_sid, _ = hello["client_hello"]
            server_sid, server_ext = hello["server_hello"]
            if SUPPORTED_VERSIONS in server_ext:  # TLS 1.3: the server took a pre-shared key
                resumed = PRE_SHARED_KEY in server_ext
            else:  # TLS 1.2: the server echoed the session the client offered
                resumed = bool(client_sid) and server_sid == client_sid
            if resumed:
                counters.resumed += 1
            else:
                counters.full += 1

    async def _pipe(self, reader, writer, delay, not_before, inspect):
        queue = asyncio.Queue()

        async def deliver():
            try:
                while True:
                    due, chunk = await queue.get()
                    wait = due - self.loop.time()
                    if wait > 0:
                        await asyncio.sleep(wait)
                    if chunk is None:
                        if writer.can_write_eof():
                            writer.write_eof()
                        return
                    if chunk is False:  # the other side reset: so does this one
                        writer.transport.abort()
                        return
                    writer.write(chunk)
                    await writer.drain()
            except (ConnectionError, OSError):
                pass

        delivering = asyncio.ensure_future(deliver())
        last_due = 0.0
        try:
            while True:
                chunk = await reader.read(65536)
                due = max(self.loop.time(), not_before) + delay
                last_due = max(last_due, due)
                if not chunk:
                    queue.put_nowait((last_due, None))
                    break
                inspect(chunk)
                queue.put_nowait((last_due, chunk))
        except (ConnectionError, OSError):
            queue.put_nowait((max(last_due, self.loop.time() + delay), False))
        await delivering
        try:
            writer.close()
        except (ConnectionError, OSError):
            pass


class ProxyThread:
    """An event loop in a thread of its own, serving the proxies while the benchmark's main
    thread waits for its clients."""

    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.thread.start()

    def proxy(self, target_port):
        proxy = DelayProxy(self.loop, target_port)
        asyncio.run_coroutine_threadsafe(proxy.start(), self.loop).result(10)
        return proxy

    def call(self, function, *args):
        """Runs function on the loop's thread (counters are only touched there)."""
        async def run():
            return function(*args)
        return asyncio.run_coroutine_threadsafe(run(), self.loop).result(10)

    def stop(self):
        async def cancel_all():
            tasks = [t for t in asyncio.all_tasks() if t is not asyncio.current_task()]
            for task in tasks:
                task.cancel()
            await asyncio.gather(*tasks, return_exceptions=True)
        asyncio.run_coroutine_threadsafe(cancel_all(), self.loop).result(10)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(5)
