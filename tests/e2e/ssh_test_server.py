#!/usr/bin/python3
"""SSH servers for the built-in modem's end-to-end tests, on a port of 127.0.0.1 that the system
picks; the first line on standard output is "PORT <n>" once it listens. It serves until killed.

  ssh_test_server.py none HOSTKEY RECORD          "none" log-in for anybody, then a small shell
  ssh_test_server.py password HOSTKEY RECORD PWF  password log-in (the password is the first line
                                                  of the file PWF), then the same shell
  ssh_test_server.py kbdint HOSTKEY RECORD PWF    keyboard-interactive: "Name: " (shown as typed)
                                                  must be the user, "Code: " the password
  ssh_test_server.py close-in-kex                 sends its banner, reads the client's, closes
  ssh_test_server.py garbage                      sends noise instead of a banner, and goes on
  ssh_test_server.py silent                       takes connections and never speaks

The shell says "Welcome, USER", the terminal it was given ("term=ansi size=80x24") and "$ ",
echoes what it gets, answers a line "exit" by ending the session, and "bye" by closing the
connection without a word. RECORD gets one line per log-in attempt ("none USER",
"password USER right", "kbdint USER wrong", ...), never a password.
"""

import os
import random
import socket
import sys
import threading

import paramiko


def listen():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(8)
    print(f"PORT {sock.getsockname()[1]}", flush=True)
    return sock


def note(record, line):
    with open(record, "a") as f:
        f.write(line + "\n")


class Server(paramiko.ServerInterface):
    def __init__(self, mode, record, password):
        self.mode, self.record, self.password = mode, record, password
        self.shell = threading.Event()
        self.term = "?"
        self.size = "?"

    def get_allowed_auths(self, username):
        return {"none": "none", "password": "password", "kbdint": "keyboard-interactive"}[self.mode]

    def check_auth_none(self, username):
        if self.mode != "none":
            return paramiko.AUTH_FAILED
        note(self.record, f"none {username}")
        return paramiko.AUTH_SUCCESSFUL

    def check_auth_password(self, username, password):
        right = self.mode == "password" and password == self.password
        note(self.record, f"password {username} {'right' if right else 'wrong'}")
        return paramiko.AUTH_SUCCESSFUL if right else paramiko.AUTH_FAILED

    def check_auth_interactive(self, username, submethods):
        if self.mode != "kbdint":
            return paramiko.AUTH_FAILED
        self.user = username
        return paramiko.InteractiveQuery("Board login", "Two questions.", ("Name: ", True), ("Code: ", False))

    def check_auth_interactive_response(self, responses):
        right = list(responses) == [self.user, self.password]
        note(self.record, f"kbdint {self.user} {'right' if right else 'wrong'}")
        return paramiko.AUTH_SUCCESSFUL if right else paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        return paramiko.OPEN_SUCCEEDED if kind == "session" else paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    def check_channel_pty_request(self, channel, term, width, height, pixelwidth, pixelheight, modes):
        self.term = term.decode() if isinstance(term, bytes) else term
        self.size = f"{width}x{height}"
        return True

    def check_channel_shell_request(self, channel):
        self.shell.set()
        return True


def serve_shell(conn, key, mode, record, password):
    transport = paramiko.Transport(conn)
    transport.add_server_key(key)
    server = Server(mode, record, password)
    try:
        transport.start_server(server=server)
        channel = transport.accept(30)
        if channel is None or not server.shell.wait(30):
            return
        user = transport.get_username()
        channel.sendall(f"Welcome, {user}\r\nterm={server.term} size={server.size}\r\n$ ".encode())
        line = b""
        while True:
            data = channel.recv(4096)
            if not data:
                return
            channel.sendall(data.replace(b"\r", b"\r\n"))
            line += data
            while b"\r" in line:
                command, line = line.split(b"\r", 1)
                if command.strip() == b"exit":
                    channel.send_exit_status(0)
                    channel.close()
                    return
                if command.strip() == b"bye":
                    transport.sock.close()
                    return
                channel.sendall(b"$ ")
    except (paramiko.SSHException, EOFError, OSError):
        pass
    finally:
        transport.close()


def serve_bad(conn, mode):
    try:
        if mode == "close-in-kex":
            conn.sendall(b"SSH-2.0-TestServer\r\n")
            conn.recv(4096)
            conn.close()
        elif mode == "garbage":
            noise = bytes(random.Random(7).choice(b"abcdefghijklmnopqrstuvwxyz !#$%&") for _ in range(2048))
            conn.sendall(noise)
            conn.recv(4096)
        elif mode == "silent":
            while conn.recv(4096):
                pass
    except OSError:
        pass


def main():
    mode = sys.argv[1]
    sock = listen()
    key = record = password = None
    if mode in ("none", "password", "kbdint"):
        key = paramiko.Ed25519Key(filename=sys.argv[2])
        record = sys.argv[3]
        if mode in ("password", "kbdint"):
            with open(sys.argv[4]) as f:
                password = f.readline().rstrip("\n")
    while True:
        conn, _ = sock.accept()
        if key is not None:
            target, args = serve_shell, (conn, key, mode, record, password)
        else:
            target, args = serve_bad, (conn, mode)
        threading.Thread(target=target, args=args, daemon=True).start()


if __name__ == "__main__":
    os.environ.setdefault("PYTHONUNBUFFERED", "1")
    main()
