#!/usr/bin/python3
"""SMTP server on 127.0.0.1 for the mail tests.

Listens on a free port, prints "PORT <n>" on stdout, and writes every accepted message to the
output folder as msg-<n>.eml with its envelope in msg-<n>.json. Every login attempt is appended to
auth.log. A sender or recipient given with --refuse is refused with --refuse-answer (its lines
separated by CR LF as they go out, its text in UTF-8 as it is given). With --refuse-message it
takes every message's data whole and refuses it with that answer, as a spam or virus filter or a
size or policy limit does; with --refuse-data it answers DATA itself with that answer, before any
of the message's data comes, as a server that refuses the transaction does; with --login-answer it
refuses a wrong login with that answer; with --accept-answer it accepts every message with that
answer (all given as --refuse-answer is). With --hold-data it holds every message's data without an
answer, as a slow or overloaded server does, until a file "release" is in the output folder; a file
"holding" is there while it waits, and it prints "ANSWERED" once its answer to a held message has
gone out. With --handshake-timeout (mode "tls") it closes a connection whose TLS handshake has not
been made in that many seconds, as a client that never starts one gets. Stops when stdin closes or
after --lifetime seconds, whichever comes first.

With --stall it hangs as a server that stops answering does, and prints "STALLED" once it does:
"greeting" takes every connection and never says a word; "auth" greets and answers until the client
logs in, and never answers its login (AUTH); "data" stops reading a connection once the client is
to send a message's data, until a line "resume" on stdin makes it read on; "reply" takes a
message's data whole and never answers it; "drop" takes a message's data whole and closes the
connection without an answer; "quit" accepts the message and never answers the QUIT that follows;
"reset" takes a message's data whole and resets the connection without an answer; "hangup" closes
the connection once a message's data has begun to come, while the client still sends, and resets
what comes after; "end" takes the first message whole and, in every later one, stops reading once
all but --stall-left bytes of the first one's data have come, until a line "resume" on stdin makes
it read on. Each prints "CLOSED" when a connection has ended. A stalled connection is ended by the
client alone, or when the server stops. With --stall and --hold-data it prints "QUIT" when a client
sends QUIT, also while it does not read on. With --stall or --hold-data it prints "END" when a
message's end-of-data mark has come, whether or not the client is still there to be answered.

Modes: "starttls" (STARTTLS required before MAIL), "tls" (TLS from the first byte), "plain" (no TLS
offered at all).
"""
import argparse
import asyncio
import json
import os
import socket
import ssl
import struct
import sys
import threading
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

ACCEPTED = "250 Message accepted"


class Handler:
    def __init__(self, outdir, refused, refuse_answer, refuse_message, refuse_data, accept_answer,
                 hold_data, stall, stall_left):
        self.outdir = outdir
        self.refused = {a.lower() for a in refused}
        # Bytes, as the session sends them: it would encode text as ASCII and fail on any other.
        self.refuse_answer = as_sent(refuse_answer)
        self.refuse_message = as_sent(refuse_message)
        self.refuse_data = as_sent(refuse_data)
        self.accept_answer = as_sent(accept_answer)
        self.hold_data = hold_data
        self.stall = stall
        self.stall_left = stall_left
        self.count = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address.lower() in self.refused:
            return self.refuse_answer
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refused:
            return self.refuse_answer
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.stall in ("reply", "drop", "reset"):
            announce("STALLED")
            if self.stall == "drop":
                server.transport.close()
            elif self.stall == "reset":
                reset(server.transport)
            await asyncio.get_running_loop().create_future()
        if self.hold_data:
            await self.hold()
        if self.refuse_message:
            return self.refuse_message
        self.count += 1
        base = os.path.join(self.outdir, "msg-%d" % self.count)
        # Written under a temporary name first, so a reader never sees half a message.
        with open(base + ".json.tmp", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        os.replace(base + ".json.tmp", base + ".json")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.replace(base + ".eml.tmp", base + ".eml")
        return self.accept_answer

    async def hold(self):
        holding = os.path.join(self.outdir, "holding")
        open(holding, "w").close()
        try:
            while not os.path.exists(os.path.join(self.outdir, "release")):
                await asyncio.sleep(0.02)
        finally:
            os.remove(holding)


def as_sent(answer):
    """An answer as the session sends it, or None for none."""
    return answer.encode("utf-8", "surrogateescape") if answer is not None else None


def announce(word):
    print(word, flush=True)


def reset(transport):
    """Ends a connection at once with a reset, not the orderly close: nothing lingers."""
    transport.get_extra_info("socket").setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                                  struct.pack("ii", 1, 0))
    transport.abort()


class StallingSMTP(SMTP):
    """With the "data" stall, stops reading once a message's data is to come, until resumed.
    Tells the QUIT a client sends as it arrives, and the answer to a held message once it is out."""

    stalled = []
    # The length of the first message's data, end-of-data mark included; the "end" stall stops
    # the later ones short of it.
    first_length = None

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.in_data = False
        self.data_length = 0
        self.data_tail = b""
        self.stopped = False

    def data_received(self, data):
        # Seen here, before the session reads it: a session that holds or stalls reads no more.
        if self.in_data:
            self.watch_data(data)
        if any(line.strip().upper() == b"QUIT" for line in data.split(b"\n")):
            announce("QUIT")
        super().data_received(data)

    def watch_data(self, data):
        self.data_length += len(data)
        # The mark may come split over two reads.
        if b"\r\n.\r\n" in self.data_tail + data:
            announce("END")
            self.in_data = False
        self.data_tail = (self.data_tail + data)[-4:]
        if self.event_handler.stall == "hangup" and not self.stopped:
            self.hang_up()
        first = StallingSMTP.first_length
        if (self.event_handler.stall == "end" and first is not None and not self.stopped
                and self.data_length >= first - self.event_handler.stall_left):
            self.stop_reading()

    def stop_reading(self):
        self.stopped = True
        transport = self.transport
        transport.pause_reading()
        # The session's own reader resumes the transport once it has read what it buffered: in
        # mid-data that would end the stall at once.
        transport.resume_reading = lambda: None
        StallingSMTP.stalled.append(transport)
        announce("STALLED")

    def hang_up(self):
        """Closes the connection's sending side while the client is still sending, reads no
        more, and a moment later drops the connection: the client, told the server has gone,
        gets a reset for what it sends after."""
        transport = self.transport
        self.stop_reading()
        transport.get_extra_info("socket").shutdown(socket.SHUT_WR)
        asyncio.get_running_loop().call_later(0.5, transport.abort)

    async def push(self, status):
        await super().push(status)
        if self.event_handler.hold_data and status == self.event_handler.accept_answer:
            announce("ANSWERED")

    async def smtp_AUTH(self, arg):
        if self.event_handler.stall == "auth":
            announce("STALLED")
            await asyncio.get_running_loop().create_future()
        await super().smtp_AUTH(arg)

    async def smtp_QUIT(self, arg):
        if self.event_handler.stall == "quit":
            announce("STALLED")
            await asyncio.get_running_loop().create_future()
        await super().smtp_QUIT(arg)

    async def smtp_DATA(self, arg):
        refusal = self.event_handler.refuse_data
        if refusal and self.envelope.rcpt_tos and not arg:
            await self.push(refusal)
            return
        if self.event_handler.stall == "data" and self.envelope.rcpt_tos and not arg:
            # Paused before the 354 goes out: all the client then sends waits unread.
            self.stop_reading()
        if self.envelope.rcpt_tos and not arg:
            self.in_data = True
            self.data_length = 0
            self.data_tail = b"\r\n"  # the DATA line's own end
        try:
            await super().smtp_DATA(arg)
        finally:
            if StallingSMTP.first_length is None and self.data_length:
                StallingSMTP.first_length = self.data_length
            self.in_data = False

    def connection_lost(self, error):
        super().connection_lost(error)
        announce("CLOSED")


class Mute(asyncio.Protocol):
    """Takes a connection and never answers."""

    def connection_made(self, transport):
        announce("STALLED")

    def connection_lost(self, error):
        announce("CLOSED")


def resume_all():
    for transport in StallingSMTP.stalled:
        del transport.resume_reading
        if not transport.is_closing():
            transport.resume_reading()
    StallingSMTP.stalled.clear()


def make_authenticator(outdir, user, password, refusal):
    def authenticate(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else ""
        with open(os.path.join(outdir, "auth.log"), "a") as f:
            f.write("%s %s\n" % (mechanism, login))
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False, message=None if ok else refusal)
    return authenticate


def main():
    # aiosmtpd warns about its own internals; the tests read stderr only on failure.
    warnings.simplefilter("ignore", DeprecationWarning)
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["starttls", "tls", "plain"], required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--outdir", required=True)
    p.add_argument("--user")
    p.add_argument("--password", default="")
    p.add_argument("--auth-required", action="store_true")
    p.add_argument("--exclude-mech", action="append", default=[])
    p.add_argument("--refuse", action="append", default=[])
    p.add_argument("--refuse-answer", default="550 5.1.1 No such user")
    p.add_argument("--refuse-message")
    p.add_argument("--refuse-data")
    p.add_argument("--accept-answer", default=ACCEPTED)
    p.add_argument("--login-answer")
    p.add_argument("--lifetime", type=float, default=60)
    p.add_argument("--hold-data", action="store_true")
    p.add_argument("--handshake-timeout", type=float, default=60)
    p.add_argument("--stall", choices=["greeting", "auth", "data", "reply", "drop", "reset",
                                            "hangup", "quit", "end"])
    p.add_argument("--stall-left", type=int, default=0)
    args = p.parse_args()

    context = None
    if args.mode != "plain":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    handler = Handler(args.outdir, args.refuse, args.refuse_answer, args.refuse_message,
                      args.refuse_data, args.accept_answer, args.hold_data, args.stall,
                      args.stall_left)
    authenticator = make_authenticator(args.outdir, args.user, args.password,
                                       as_sent(args.login_answer)) if args.user else None

    def factory():
        options = dict(
            hostname="peer.test",
            authenticator=authenticator,
            auth_required=bool(authenticator) and args.auth_required,
            auth_exclude_mechanism=args.exclude_mech,
            # A stalled connection does not end by the server's own idle time-out.
            timeout=args.lifetime if args.stall else 30,
        )
        if args.stall == "greeting":
            return Mute()
        kind = StallingSMTP if args.stall or args.hold_data or args.refuse_data else SMTP
        if args.mode == "starttls":
            return kind(handler, tls_context=context, require_starttls=True, **options)
        # Over implicit TLS the session never runs STARTTLS, so AUTH must not wait for it.
        return kind(handler, auth_require_tls=False, **options)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    tls = dict(ssl=context, ssl_handshake_timeout=args.handshake_timeout) if args.mode == "tls" \
        else {}
    server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0, **tls))
    if args.stall == "data":
        # A connection that stops reading still takes in what its receive buffer holds, and the
        # kernel grows that buffer as fast as it was read before: on a busy machine it could take
        # in a whole message the client believes waiting. A fixed buffer, which each connection
        # inherits, keeps what it takes well short of one.
        server.sockets[0].setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)

    def watch_stdin():
        for line in sys.stdin.buffer:
            if line.strip() == b"resume":
                loop.call_soon_threadsafe(resume_all)
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    loop.call_later(args.lifetime, loop.stop)
    loop.run_forever()
    server.close()
    # A hold its end cut short is over too.
    try:
        os.remove(os.path.join(args.outdir, "holding"))
    except FileNotFoundError:
        pass


if __name__ == "__main__":
    main()
