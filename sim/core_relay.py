#!/usr/bin/env python3
"""The Linux half of the Windows core launcher (tests/support/driver/core_launcher_windows.cpp).

    core_relay.py PORT CWD CORE_SIM ARGS...

Connects to the launcher on 127.0.0.1:PORT, runs CORE_SIM with ARGS in CWD, and sends its output
and exit status back in frames (kind byte 'O' or 'X', four-byte big-endian length, payload).
The launcher never writes: once its end of the connection closes (the launcher ended, however
it ended), the core is killed at once, as a job object would end the real one.
"""
import os
import socket
import struct
import subprocess
import sys
import threading


def main():
    port, cwd, script, args = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
    conn = socket.create_connection(("127.0.0.1", port))
    lock = threading.Lock()
    try:
        os.chdir(cwd)
    except OSError:
        pass
    core = subprocess.Popen([sys.executable, "-u", script] + args, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def end_core():
        try:
            core.kill()
        except OSError:
            pass
        os._exit(0)

    def watch():
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass
        end_core()

    def send(kind, data):
        try:
            with lock:
                conn.sendall(kind + struct.pack(">I", len(data)) + data)
        except OSError:
            end_core()

    threading.Thread(target=watch, daemon=True).start()
    while True:
        chunk = core.stdout.read1(65536)
        if not chunk:
            break
        send(b"O", chunk)
    code = core.wait()
    send(b"X", str(code if code >= 0 else 128 - code).encode())
    conn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
