#!/usr/bin/python3
"""Prints the parts of a received message as JSON, read with Python's own e-mail parser."""
import base64
import email
import email.policy
import email.utils
import json
import sys


def addresses(msg, name):
    header = msg.get(name)
    if header is None:
        return []
    return [[a.display_name, a.addr_spec] for a in header.addresses]


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    body = msg.get_body(preferencelist=("plain",))
    date_ok = False
    try:
        date_ok = email.utils.parsedate_to_datetime(str(msg["Date"])) is not None
    except (TypeError, ValueError):
        pass
    out = {
        "header_counts": {n: len(msg.get_all(n) or []) for n in
                          ("Date", "Message-ID", "From", "To", "Cc", "Subject", "MIME-Version")},
        "from": addresses(msg, "From"),
        "to": addresses(msg, "To"),
        "cc": addresses(msg, "Cc"),
        "subject": str(msg["Subject"]) if msg["Subject"] is not None else None,
        "message_id": str(msg["Message-ID"]) if msg["Message-ID"] is not None else None,
        "date_ok": date_ok,
        "content_type": msg.get_content_type(),
        "body": body.get_content().replace("\r\n", "\n") if body is not None else None,
        "body_type": body.get_content_type() if body is not None else None,
        "attachments": [
            {"filename": part.get_filename(), "content_type": part.get_content_type(),
             "data": base64.b64encode(part.get_payload(decode=True) or b"").decode()}
            for part in msg.iter_attachments()
        ],
        "defects": [type(d).__name__ for part in msg.walk() for d in part.defects],
    }
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
