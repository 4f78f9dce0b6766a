#!/usr/bin/env python3
# Writes a Standard MIDI File with more MIDI messages in a host buffer than one plug-in run takes:
# for two seconds at 120 beats per minute, 96 ticks a beat, every tick gives each of fifteen
# channels a volume and a modulation change and starts or ends a note: 45 messages a tick, about
# 1500 in a buffer of 8192 frames. Usage: dense_midi.py OUT.mid
import struct
import sys


def var_len(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


events = []  # (tick, bytes)
for tick in range(4 * 96):
    for channel in range(15):
        events.append((tick, bytes([0xB0 | channel, 7, (tick * 5 + channel * 11) % 128])))
        events.append((tick, bytes([0xB0 | channel, 1, (tick * 3 + channel * 7) % 128])))
        note = 48 + (tick // 2 + channel) % 24
        events.append((tick, bytes([0x90 | channel, note, 80] if tick % 2 == 0 else [0x80 | channel, note, 0])))
events.sort(key=lambda e: e[0])

track = bytearray(b"\x00\xFF\x51\x03\x07\xA1\x20")  # 120 beats per minute
last = 0
for tick, message in events:
    track += var_len(tick - last) + message
    last = tick
track += var_len(4 * 96 - last) + b"\xFF\x2F\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
