#!/usr/bin/env python3
"""Writes seed inputs for the network fuzz target: records of
[selector][length][Ethernet frame] holding a small SIP call with RTP."""
import struct
import sys

PHONE_MAC = bytes.fromhex("021a2b3c4d05")
PBX_MAC = bytes.fromhex("021a2b3c4d01")
PHONE = bytes([10, 0, 0, 5])
PBX = bytes([10, 0, 0, 1])


def udp(src, dst, sport, dport, payload, vlan=None, mac=(PHONE_MAC, PBX_MAC), fragment=None):
    body = struct.pack("!HHHH", sport, dport, 8 + len(payload), 0) + payload
    flags = 0
    if fragment is not None:
        offset, more, body = fragment(body)
        flags = (0x2000 if more else 0) | (offset // 8)
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(body), 7, flags, 64, 17, 0, src, dst) + body
    eth = mac[1] + mac[0]
    if vlan is not None:
        eth += struct.pack("!HH", 0x8100, vlan)
    return eth + struct.pack("!H", 0x0800) + ip


def tcp(src, dst, sport, dport, seq, flags, payload, mac=(PHONE_MAC, PBX_MAC)):
    body = struct.pack("!HHIIBBHHH", sport, dport, seq, 0, 0x50, flags, 65535, 0, 0) + payload
    ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(body), 9, 0, 64, 6, 0, src, dst) + body
    return mac[1] + mac[0] + struct.pack("!H", 0x0800) + ip


def record(frame, selector=0x10):
    return bytes([selector]) + struct.pack("!H", len(frame)) + frame


def sip(lines, body=""):
    text = "\r\n".join(lines) + "\r\nContent-Length: %d\r\n\r\n" % len(body) + body
    return text.encode()


sdp = "v=0\r\nc=IN IP4 10.0.0.5\r\nm=audio 4000 RTP/AVP 0 101\r\na=rtpmap:101 telephone-event/8000\r\n"
answer = sdp.replace("10.0.0.5", "10.0.0.1").replace("4000", "5004")
common = ["From: <sip:201@pbx>;tag=a", "To: <sip:123@pbx>", "Call-ID: c1"]
register = sip(["REGISTER sip:pbx SIP/2.0", "From: <sip:201@pbx>;tag=r", "To: <sip:201@pbx>", "Call-ID: r1",
                "CSeq: 1 REGISTER"])
invite = sip(["INVITE sip:123@pbx SIP/2.0"] + common + ["CSeq: 1 INVITE", "Content-Type: application/sdp"], sdp)
ok = sip(["SIP/2.0 200 OK"] + common + ["CSeq: 1 INVITE", "Content-Type: application/sdp"], answer)
rtp = struct.pack("!BBHII", 0x80, 0, 1, 160, 0x1234) + bytes([0xFF]) * 160
dtmf = struct.pack("!BBHII", 0x80, 101, 2, 320, 0x1234) + bytes([5, 0x8a, 0, 160])
bye = sip(["BYE sip:123@pbx SIP/2.0"] + common + ["CSeq: 2 BYE"])

call = b"".join([
    record(udp(PHONE, PBX, 5060, 5060, register)),
    record(udp(PHONE, PBX, 5060, 5060, invite), 0x91),
    record(udp(PBX, PHONE, 5060, 5060, ok, mac=(PBX_MAC, PHONE_MAC))),
    record(udp(PHONE, PBX, 4000, 5004, rtp), 0x11),
    record(udp(PBX, PHONE, 5004, 4000, rtp, mac=(PBX_MAC, PHONE_MAC)), 0x11),
    record(udp(PHONE, PBX, 4000, 5004, dtmf)),
    record(udp(PHONE, PBX, 5060, 5060, bye)),
])
tagged = record(udp(PHONE, PBX, 5060, 5060, invite, vlan=100))
first = record(udp(PHONE, PBX, 5060, 5060, invite, fragment=lambda b: (0, True, b[:96])))
second = record(udp(PHONE, PBX, 5060, 5060, invite, fragment=lambda b: (96, False, b[96:])))

# Segments beyond a hole, a retransmission and an overlap; a connection joined mid-way.
parts = [invite[i:i + 80] for i in range(0, len(invite), 80)]
segments = [record(tcp(PHONE, PBX, 5060, 5060, 1001 + 80 * i, 0x18, part)) for i, part in enumerate(parts)]
syn = record(tcp(PHONE, PBX, 5060, 5060, 1000, 0x02, b""))
overlap = record(tcp(PHONE, PBX, 5060, 5060, 1001 + 40, 0x18, invite[40:200]))
reordered = syn + b"".join(reversed(segments)) + segments[0] + overlap
joined = segments[1] + segments[0] + b"".join(segments[3:]) + segments[2]

folder = sys.argv[1]
for name, data in [("seed-call", call), ("seed-vlan", tagged), ("seed-fragments", second + first),
                   ("seed-fragments-duplicated", first + first + second + second),
                   ("seed-tcp-reordered", reordered), ("seed-tcp-joined", joined)]:
    with open("%s/%s" % (folder, name), "wb") as out:
        out.write(data)
