"""The load on Share live for bench/run, started by palimbo_probe on the loopback.

  share_load.py viewers LINK COUNT
      Opens COUNT WebSocket viewers of LINK's channel (Debian's python3-websockets), in as many
      processes as there are cores (at most 8), so no one client's turns hold up the viewers
      behind them; prints "ready" once every one has its first message, then "got N" each time
      every viewer has had N place messages more. When its standard input closes, prints one JSON
      object: for the Nth message after the first, the CLOCK_MONOTONIC nanoseconds at which each
      viewer had it.
  share_load.py attack LINK SECONDS
      For SECONDS: 2,000 connections at once that send nothing, 100 requests sent a byte each
      100 ms, a table of hostile requests again and again (wrong and partial tokens, other paths
      and methods, 9 KiB heads, binary garbage), and 200 channels that send oversized,
      fragmented and garbage frames. Then closes everything and prints one JSON object with how
      many of each it made.
"""

import asyncio
import json
import os
import socket
import sys
import time
from urllib.parse import urlsplit

import websockets


def channel_of(link):
    parts = urlsplit(link)
    return f"ws://{parts.netloc}{parts.path}channel", parts.hostname, parts.port, parts.path


async def viewers(link, count):
    address, _, _, _ = channel_of(link)
    arrivals = {}  # the Nth message after the first -> when each viewer had it
    first = asyncio.Event()
    joined = 0
    loop = asyncio.get_running_loop()

    async def viewer(index):
        nonlocal joined
        received = -1
        async with websockets.connect(address, max_size=None, ping_interval=None,
                                      open_timeout=60) as channel:
            async for text in channel:
                now = time.clock_gettime_ns(time.CLOCK_MONOTONIC)
                if json.loads(text).get("type") != "place":
                    continue
                received += 1
                if received == 0:
                    joined += 1
                    if joined == count:
                        first.set()
                    continue
                had = arrivals.setdefault(received, [])
                had.append(now)
                if len(had) == count:
                    print(f"got {received}", flush=True)

    # Joined in waves, as a hall's phones would, so the listening queue never overflows.
    tasks = []
    for index in range(count):
        tasks.append(asyncio.create_task(viewer(index)))
        if index % 100 == 99:
            await asyncio.sleep(0.05)
    await first.wait()
    print("ready", flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    print(json.dumps({"arrivals_ns": {str(nth): times for nth, times in arrivals.items()}}),
          flush=True)


def hostile_requests(token):
    near = token[:-1] + ("B" if token[-1] == "A" else "A")
    return [
        f"GET /{near}/ HTTP/1.1\r\nHost: x\r\n\r\n".encode(),
        f"GET /{token[:12]}/ HTTP/1.1\r\nHost: x\r\n\r\n".encode(),
        f"GET /{token}/../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n".encode(),
        f"GET /{token}/%2e%2e/ HTTP/1.1\r\nHost: x\r\n\r\n".encode(),
        b"GET http://example.com/ HTTP/1.1\r\nHost: example.com\r\n\r\n",
        f"POST /{token}/ HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello".encode(),
        f"DELETE /{token}/ HTTP/1.1\r\nHost: x\r\n\r\n".encode(),
        b"GET / HTTP/1.1\r\nX: " + b"a" * 9216 + b"\r\n\r\n",
        bytes((index * 131 + 7) % 256 for index in range(4096)) + b"\n\n",
    ]


async def attack(link, seconds):
    address, host, port, path = channel_of(link)
    token = path.strip("/")
    made = {"silent": 0, "slow": 0, "hostile": 0, "channels": 0}
    silent = []
    for _ in range(2000):
        try:
            silent.append(socket.create_connection((host, port), timeout=5))
            made["silent"] += 1
        except OSError:
            break
    end = time.monotonic() + seconds

    async def slow():
        reader, writer = await asyncio.open_connection(host, port)
        request = f"GET /{token}/ HTTP/1.1\r\nHost: x\r\n\r\n".encode()
        made["slow"] += 1
        try:
            for byte in request:
                if time.monotonic() > end:
                    break
                writer.write(bytes([byte]))
                await writer.drain()
                await asyncio.sleep(0.1)
        except OSError:
            pass
        writer.close()

    async def hostile():
        while time.monotonic() < end:
            for request in hostile_requests(token):
                try:
                    reader, writer = await asyncio.open_connection(host, port)
                    writer.write(request)
                    await writer.drain()
                    await asyncio.wait_for(reader.read(64), 0.5)
                    writer.close()
                except (OSError, asyncio.TimeoutError):
                    pass
                made["hostile"] += 1

    async def frames(index):
        try:
            async with websockets.connect(address, max_size=None, ping_interval=None) as channel:
                made["channels"] += 1
                kind = index % 3
                if kind == 0:
                    await channel.send("x" * 4096)  # one frame over 1 KiB
                elif kind == 1:
                    await channel.send(["y" * 500 for _ in range(5)])  # fragments, 2,500 bytes
                else:
                    channel.transport.write(os.urandom(256))  # no frame at all
                await asyncio.sleep(max(0.0, end - time.monotonic()))
        except (OSError, websockets.WebSocketException):
            pass

    await asyncio.gather(*[slow() for _ in range(100)], hostile(), hostile(),
                         *[frames(index) for index in range(200)], return_exceptions=True)
    for connection in silent:
        connection.close()
    print(json.dumps(made), flush=True)


def viewers_in_processes(link, count):
    """Shares the viewers among processes of `group` mode and speaks for them all."""
    import subprocess
    import threading

    processes = max(1, min(8, os.cpu_count() or 1, count))
    groups = [count // processes + (1 if index < count % processes else 0)
              for index in range(processes)]
    children = [subprocess.Popen([sys.executable, __file__, "group", link, str(size)],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                for size in groups]
    said = {}  # a line -> how many children said it
    lock = threading.Condition()
    results = [None] * processes

    def listen(index, child):
        for line in child.stdout:
            line = line.strip()
            if line.startswith("{"):
                results[index] = json.loads(line)
                continue
            with lock:
                said[line] = said.get(line, 0) + 1
                if said[line] == processes:
                    print(line, flush=True)

    listeners = [threading.Thread(target=listen, args=(index, child))
                 for index, child in enumerate(children)]
    for listener in listeners:
        listener.start()
    sys.stdin.read()
    for child in children:
        child.stdin.close()
    for listener in listeners:
        listener.join()
    arrivals = {}
    for result in results:
        for nth, times in (result or {}).get("arrivals_ns", {}).items():
            arrivals.setdefault(nth, []).extend(times)
    print(json.dumps({"arrivals_ns": arrivals}), flush=True)


def main():
    mode, link, number = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if mode == "viewers":
        viewers_in_processes(link, number)
    elif mode == "group":
        asyncio.run(viewers(link, number))
    else:
        asyncio.run(attack(link, number))


if __name__ == "__main__":
    main()
