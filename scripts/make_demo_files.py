#!/usr/bin/env python3
"""Writes the demo's input files: demo/input.mid and demo/router-demo.fxp.

input.mid is a format 1 Standard MIDI File (480 ticks per quarter note, 120 then 100 beats
per minute): a program change, a few notes, the mod wheel (CC 1) moving on channel 1 and
CC 74 moving, all on channel 1.

router-demo.fxp is a VST program file ('FPCh', an opaque chunk) for Velgate-Router ('VGR2',
version 1). The chunk is one program record, little-endian:
  name at 0 (48 bytes), routes at 48 (128 rows of four 32-bit words), thru at 2096,
  presetChange at 2106, labels at 2107, highlight at 2108, channelMasks at 2138
  (128 x 128 16-bit masks, bit k = channel k + 1, 0 = the incoming channel),
  selectedCell at 34908 (32-bit, input * 128 + output).
The program sends CC 1 out as CC 11 on channel 2, fans CC 74 out to CC 71 and CC 74 on the
incoming channel, keeps every other controller as it is, and lets notes and the rest pass.
"""
import os
import struct
import sys

RECORD_SIZE = 34912
NAME_OFFSET, ROUTES_OFFSET, THRU_OFFSET = 0, 48, 2096
PRESET_CHANGE_OFFSET, MASKS_OFFSET, SELECTED_OFFSET = 2106, 2138, 34908


def vlq(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(groups))


def track(events):
    """events: (tick, bytes) in time order; channel messages use running status."""
    out = bytearray()
    now = 0
    running = None
    for tick, data in events:
        out += vlq(tick - now)
        now = tick
        status = data[0]
        if status < 0xF0 and status == running:
            out += data[1:]
        else:
            out += data
            running = status if status < 0xF0 else None
    out += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(out)) + bytes(out)


def tempo(micros_per_quarter):
    return b"\xff\x51\x03" + micros_per_quarter.to_bytes(3, "big")


def meta_text(kind, text):
    data = text.encode("ascii")
    return bytes([0xFF, kind]) + vlq(len(data)) + data


def demo_midi():
    q = 480
    conductor = [
        (0, meta_text(0x03, "Velgate-Router demo")),
        (0, b"\xff\x58\x04\x04\x02\x18\x08"),  # 4/4
        (0, tempo(500000)),                    # 120 beats per minute
        (4 * q, tempo(600000)),                # 100 beats per minute from bar 2
    ]
    music = [(0, meta_text(0x03, "Keys"))]
    music.append((0, bytes([0xC0, 5])))  # program change to program 6 (5 from 0)
    for beat, note in enumerate([60, 64, 67, 72]):
        on = beat * q
        music.append((on, bytes([0x90, note, 100])))
        music.append((on + q - 40, bytes([0x90, note, 0])))  # note-off as velocity 0
    for step, value in enumerate([0, 32, 64, 96, 127]):
        music.append((q // 2 + step * q // 2, bytes([0xB0, 1, value])))
    for step, value in enumerate([20, 60, 100]):
        music.append((4 * q + step * q, bytes([0xB0, 74, value])))
    music.append((7 * q, bytes([0x80, 48, 0])))  # a note-off for a note never played
    music.sort(key=lambda e: e[0])
    header = b"MThd" + struct.pack(">IHHH", 6, 1, 2, q)
    return header + track(conductor) + track(music)


def set_route(record, source, target, on=True):
    offset = ROUTES_OFFSET + 16 * source + 4 * (target // 32)
    (word,) = struct.unpack_from("<I", record, offset)
    bit = 1 << (target % 32)
    struct.pack_into("<I", record, offset, word | bit if on else word & ~bit)


def set_mask(record, source, target, mask):
    struct.pack_into("<H", record, MASKS_OFFSET + 256 * source + 2 * target, mask)


def demo_program():
    record = bytearray(RECORD_SIZE)
    name = b"Router demo"
    record[NAME_OFFSET:NAME_OFFSET + len(name)] = name
    for controller in range(128):
        set_route(record, controller, controller)
    set_route(record, 1, 1, on=False)
    set_route(record, 1, 11)
    set_mask(record, 1, 11, 1 << 1)  # channel 2
    set_route(record, 74, 71)        # CC 74 also leaves as CC 71; it keeps its own route
    record[THRU_OFFSET] = 1
    record[PRESET_CHANGE_OFFSET] = 0
    struct.pack_into("<i", record, SELECTED_OFFSET, 1 * 128 + 11)
    return bytes(record)


def fxp(chunk, plugin_id=b"VGR2", plugin_version=1, num_params=6, name="Router demo"):
    body = b"FPCh" + struct.pack(">i", 1) + plugin_id + struct.pack(">ii", plugin_version, num_params)
    body += name.encode("ascii")[:27].ljust(28, b"\0")
    body += struct.pack(">i", len(chunk)) + chunk
    return b"CcnK" + struct.pack(">i", len(body)) + body


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo")
    folder = sys.argv[1] if len(sys.argv) > 1 else root
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "input.mid"), "wb") as f:
        f.write(demo_midi())
    with open(os.path.join(folder, "router-demo.fxp"), "wb") as f:
        f.write(fxp(demo_program()))


if __name__ == "__main__":
    main()
