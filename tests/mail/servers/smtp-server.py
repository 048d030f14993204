#!/usr/bin/python3
"""An SMTP server on 127.0.0.1 for the mail tests, on aiosmtpd.

Listens on a free port and prints "PORT <n>" once it takes connections. Each message it takes is
recorded in OUT_DIR as <n>.eml (the message bytes exactly as received, after the final "." was
taken off and dot-stuffing undone) and <n>.envelope (lines "MAIL <from>", "RCPT <to>" for each
recipient, "TLS yes|no", "LOGIN <name>" when a login was made). A file is complete once it has
its name: each is written under another name first and renamed.

  smtp-server.py OUT_DIR [--tls CERT KEY] [--auth USER PASSWORD]
"""
import argparse
import asyncio
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Recorder:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.count = 0

    def _write(self, name, data):
        path = os.path.join(self.out_dir, name)
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.rename(path + ".part", path)

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        lines = ["MAIL " + envelope.mail_from]
        lines += ["RCPT " + rcpt for rcpt in envelope.rcpt_tos]
        lines.append("TLS " + ("yes" if session.ssl is not None else "no"))
        if session.authenticated and isinstance(session.auth_data, LoginPassword):
            lines.append("LOGIN " + session.auth_data.login.decode())
        self._write("%d.eml" % self.count, envelope.original_content)
        self._write("%d.envelope" % self.count, ("\n".join(lines) + "\n").encode())
        return "250 Message accepted"


def main():
    # aiosmtpd itself still touches its deprecated Session.login_data.
    warnings.filterwarnings("ignore", message="Session.login_data")
    parser = argparse.ArgumentParser()
    parser.add_argument("out_dir")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--auth", nargs=2, metavar=("USER", "PASSWORD"))
    args = parser.parse_args()

    recorder = Recorder(args.out_dir)
    tls_context = None
    if args.tls:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.tls[0], args.tls[1])

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and args.auth is not None
              and auth_data.login == args.auth[0].encode() and auth_data.password == args.auth[1].encode())
        # handled=False: aiosmtpd answers a refusal with its own 535.
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    def factory():
        return SMTP(recorder, hostname="test.localhost", data_size_limit=None, tls_context=tls_context,
                    require_starttls=tls_context is not None, auth_required=args.auth is not None,
                    auth_require_tls=tls_context is not None,
                    authenticator=authenticator if args.auth else None)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
