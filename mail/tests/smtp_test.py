#!/usr/bin/python3
"""talver-cli mail-test against a real SMTP server on 127.0.0.1 (aiosmtpd, STARTTLS required,
login required) with certificates made for the test: what arrives, byte for byte, and every
kind of failure logged with nothing sent."""

import argparse
import email
import email.policy
import os
import shutil
import socket
import sqlite3
import ssl
import subprocess
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

FROM = "talver@example.org"
TO = "results@example.org"
TO_TECH = "tech@example.org"
PASSWORD = "Ab3dE6gH9jK2mN5pQ8sT"
TECH_SUBJECT = "Технический отчёт Скрелин (мультиплеер)"
TECH_BODY = "Технический отчёт Скрелин (мультиплеер)."
RESULT_SUBJECT = "Результаты игры Скрелин (мультиплеер)"


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


def make_certs(work):
    """A trusted CA, a stranger CA, and server certificates signed by them."""
    def ca(name):
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", f"/CN={name}", "-keyout", f"{work}/{name}.key", "-out", f"{work}/{name}.pem"])

    def server(name, ca_name, san):
        run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={name}",
             "-keyout", f"{work}/{name}.key", "-out", f"{work}/{name}.csr"])
        with open(f"{work}/{name}.ext", "w") as f:
            f.write(f"subjectAltName={san}\nbasicConstraints=CA:FALSE\n")
        run(["openssl", "x509", "-req", "-in", f"{work}/{name}.csr", "-days", "2",
             "-CA", f"{work}/{ca_name}.pem", "-CAkey", f"{work}/{ca_name}.key",
             "-CAcreateserial", "-extfile", f"{work}/{name}.ext", "-out", f"{work}/{name}.pem"])

    ca("ca")
    ca("stranger-ca")
    server("good", "ca", "DNS:localhost,IP:127.0.0.1")
    server("other-host", "ca", "DNS:other.example")
    server("untrusted", "stranger-ca", "DNS:localhost,IP:127.0.0.1")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Inbox:
    def __init__(self):
        self.messages = []

    async def handle_DATA(self, server, session, envelope):
        self.messages.append((envelope.mail_from, list(envelope.rcpt_tos), envelope.content))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login == FROM.encode() and auth_data.password == PASSWORD.encode()
    return AuthResult(success=ok, handled=False)


def start_smtp(work, cert):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(f"{work}/{cert}.pem", f"{work}/{cert}.key")
    inbox = Inbox()
    port = free_port()
    controller = Controller(inbox, hostname="127.0.0.1", port=port, tls_context=ctx,
                            require_starttls=True, auth_required=True,
                            authenticator=authenticator, auth_require_tls=True)
    controller.start()
    return controller, inbox, port


def start_silent():
    """Accepts connections and never says a word."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    held = []

    def accept():
        while True:
            try:
                held.append(listener.accept()[0])
            except OSError:
                return

    threading.Thread(target=accept, daemon=True).start()
    return listener, held, listener.getsockname()[1]


def make_data_dir(cli, work):
    data = f"{work}/data"
    os.makedirs(data)
    run([cli, "new-db", "--data-dir", data, "--name", "20260102030405" + "0",
         "--host-name", "Хозяин"])
    with open(f"{data}/log.txt", "wb") as f:
        f.write("Версия программы: test\nerror >> at A\nat B\n".encode())
    with open(f"{data}/screen.png", "wb") as f:
        f.write(bytes(range(256)) * 40 + b"\x89PNG\r\n\x1a\n")
    return data


def mail_test(cli, data, port, extra_env=None, result=False, host="127.0.0.1", ca=None):
    env = dict(os.environ)
    for key in list(env):
        if key.startswith("MAIL_"):
            del env[key]
    env.update({"MAIL_FROM": FROM, "MAIL_TO": TO, "MAIL_TO_TECH": TO_TECH, "MAIL_SMTP": host,
                "MAIL_PORT": str(port), "MAIL_PASS": PASSWORD, "MAIL_TIMEOUT_S": "2"})
    if ca:
        env["MAIL_CA_FILE"] = ca
    env.update(extra_env or {})
    cmd = [cli, "mail-test", "--data-dir", data] + (["--result"] if result else [])
    return subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=60)


def check(cond, what):
    if not cond:
        print("FAIL:", what)
        sys.exit(1)


def check_report(cli, work, data):
    ca = f"{work}/ca.pem"
    controller, inbox, port = start_smtp(work, "good")
    try:
        before = open(f"{data}/log.txt", "rb").read()
        done = mail_test(cli, data, port, ca=ca)
        check(done.returncode == 0, f"report sent: {done.returncode} {done.stderr}")
        check(done.stdout == "Mail Sent.\n", f"stdout: {done.stdout!r}")
        check(len(inbox.messages) == 1, f"one message: {len(inbox.messages)}")
        mail_from, rcpts, content = inbox.messages[0]
        check(mail_from == FROM and rcpts == [TO_TECH], f"envelope {mail_from} {rcpts}")
        msg = email.message_from_bytes(content, policy=email.policy.default)
        check(msg["Subject"] == TECH_SUBJECT, f"subject {msg['Subject']!r}")
        check(msg["From"] == FROM and msg["To"] == TO_TECH, f"headers {msg['From']} {msg['To']}")
        parts = list(msg.iter_parts())
        check(parts[0].get_content() == TECH_BODY, f"body {parts[0].get_content()!r}")
        names = [p.get_filename() for p in parts[1:]]
        check(names == ["202601020304050.db", "log.txt", "screen.png"], f"attachments {names}")
        for part, path in zip(parts[1:], ["202601020304050.db", "log.txt", "screen.png"]):
            want = before if path == "log.txt" else open(f"{data}/{path}", "rb").read()
            check(part.get_payload(decode=True) == want, f"{path} byte for byte")
        after = open(f"{data}/log.txt", "rb").read()
        check(after == before + b"Mail Sent.\n", f"log.txt after: {after[len(before):]!r}")

        # The result mail of the same match at its end: the body exactly as the game makes it.
        con = sqlite3.connect(f"{data}/202601020304050.db")
        for key, value in (("ScoreRKKA", "5"), ("ScoreGermany", "7"), ("Turn", "10"),
                           ("ClientName", "Гость")):
            con.execute("UPDATE Game SET value = ? WHERE key = ?", (value, key))
        con.commit()
        con.close()
        done = mail_test(cli, data, port, ca=ca, result=True)
        check(done.returncode == 0, f"result sent: {done.stderr}")
        check(len(inbox.messages) == 2, "second message")
        mail_from, rcpts, content = inbox.messages[1]
        check(rcpts == [TO], f"result recipient {rcpts}")
        msg = email.message_from_bytes(content, policy=email.policy.default)
        check(msg["Subject"] == RESULT_SUBJECT, f"result subject {msg['Subject']!r}")
        body = msg.get_body().get_content() if msg.is_multipart() else msg.get_content()
        summary = run([cli, "summary-db", f"{data}/202601020304050.db"]).stdout
        hex_line = [l for l in summary.splitlines() if l.startswith("hex_score:")][0]
        hex_rkka = int(hex_line.split("RKKA ")[1].split(",")[0])
        hex_germany = int(hex_line.split("Germany ")[1])
        g_rkka, g_germany = 5, 7
        head = "Скрелин, онлайн турнир# 10 ходов# 202601020304050# "
        want = (f"{head}Хозяин# РККА# {hex_rkka}# {g_rkka}# {hex_rkka + g_rkka}\n"
                f"{head}Гость# вермахт# {hex_germany}# {g_germany}# {hex_germany + g_germany}")
        check(body == want, f"result body {body!r} != {want!r}")
    finally:
        controller.stop()


def check_failure(cli, work, data, case):
    ca = f"{work}/ca.pem"
    stop = None
    inbox = None
    extra = {}
    host = "127.0.0.1"
    if case in ("wrong_host", "untrusted", "bad_login"):
        cert = {"wrong_host": "other-host", "untrusted": "untrusted", "bad_login": "good"}[case]
        controller, inbox, port = start_smtp(work, cert)
        stop = controller.stop
        if case == "bad_login":
            extra["MAIL_PASS"] = "Zz9yY8xX7wW6vV5uU4tT"
        if case == "wrong_host":
            host = "localhost"
    elif case == "silent":
        listener, held, port = start_silent()
        stop = listener.close
    elif case == "no_server":
        port = free_port()
    elif case == "no_match":
        controller, inbox, port = start_smtp(work, "good")
        stop = controller.stop
        for name in os.listdir(data):
            if name.endswith(".db"):
                os.remove(f"{data}/{name}")
    try:
        before = open(f"{data}/log.txt", "rb").read()
        done = mail_test(cli, data, port, extra_env=extra, host=host, ca=ca)
        check(done.returncode == 1, f"{case}: exit {done.returncode} {done.stdout!r}")
        check("Mail Sent." not in done.stdout, f"{case}: no Mail Sent.")
        check(inbox is None or not inbox.messages, f"{case}: nothing arrives")
        after = open(f"{data}/log.txt", "rb").read()
        check(after.startswith(before), f"{case}: log.txt kept")
        added = after[len(before):].decode()
        check(added.startswith("MailException: "), f"{case}: logged {added!r}")
        for text in (done.stdout, done.stderr, added):
            check(PASSWORD not in text and "Zz9yY8xX7wW6vV5uU4tT" not in text,
                  f"{case}: password shown")
        print(f"{case}: {added.strip()}")
    finally:
        if stop:
            stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--case", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    make_certs(args.work_dir)
    data = make_data_dir(args.cli, args.work_dir)
    if args.case == "report":
        check_report(args.cli, args.work_dir, data)
    else:
        check_failure(args.cli, args.work_dir, data, args.case)
    print("ok")


if __name__ == "__main__":
    main()
