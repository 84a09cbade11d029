#!/usr/bin/env python3
"""A front on 127.0.0.1 before the substitute service that closes connections left idle, as
servers and front ends do with an idle or header time-out, its close crossing a request that
arrives later on the line: a request whose first bytes arrive on a connection idle IDLE_MS or more
(since it was opened, or since its last answer) is never read; the connection is reset under it.
Each request read is relayed to the service on a connection of its own, and its answer sent back
without announcing keep-alive, or with ANNOUNCE given, with "Keep-Alive: timeout=ANNOUNCE"
(then a client keeps its connections). Appends a line to LOG for each connection opened and each
request relayed or refused. Usage: idle-close-front.py PORT BACKEND_PORT IDLE_MS LOG [ANNOUNCE]"""
import asyncio
import socket
import struct
import sys
import time

port, backend, idle_ms, log_path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
announce = int(sys.argv[5]) if len(sys.argv) > 5 else 0


def log(line):
    with open(log_path, "a") as f:
        f.write(f"{time.monotonic():.3f} {line}\n")


async def read_request(reader, first):
    data = first
    while b"\r\n\r\n" not in data:
        chunk = await reader.read(65536)
        if not chunk:
            return None
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = await reader.read(65536)
        if not chunk:
            return None
        body += chunk
    return head, body


async def relay(head, body):
    lines = [l for l in head.split(b"\r\n") if not l.lower().startswith(b"connection:")]
    reader, writer = await asyncio.open_connection("127.0.0.1", backend)
    writer.write(b"\r\n".join(lines) + b"\r\nConnection: close\r\n\r\n" + body)
    await writer.drain()
    answer = await reader.read()  # php -S closes once it has answered
    writer.close()
    head, _, rest = answer.partition(b"\r\n\r\n")
    lines = [l for l in head.split(b"\r\n") if not l.lower().startswith(b"connection:")]
    if not any(l.lower().startswith((b"content-length:", b"transfer-encoding:")) for l in lines):
        lines.append(b"Content-Length: %d" % len(rest))
    lines[0] = b"HTTP/1.1" + lines[0][lines[0].index(b" "):]
    if announce:
        lines += [b"Connection: keep-alive", b"Keep-Alive: timeout=%d" % announce]
    return b"\r\n".join(lines) + b"\r\n\r\n" + rest


async def serve(reader, writer):
    log("connection")
    idle_since = time.monotonic()
    try:
        while True:
            first = await reader.read(65536)
            if not first:
                return
            if (time.monotonic() - idle_since) * 1000 >= idle_ms:
                log("refused " + first.split(b"\r\n", 1)[0].decode("latin-1"))
                sock = writer.get_extra_info("socket")
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                writer.close()  # a reset, the request unread
                return
            request = await read_request(reader, first)
            if request is None:
                return
            log("relayed " + request[0].split(b"\r\n", 1)[0].decode("latin-1"))
            writer.write(await relay(*request))
            await writer.drain()
            idle_since = time.monotonic()
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", port)
    async with server:
        await server.serve_forever()


asyncio.run(main())
