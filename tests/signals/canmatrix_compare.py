#!/usr/bin/env python3
"""Decodes random frames with a random DBC twice, with our decoder and with
canmatrix, and requires every raw value, physical value and label to agree;
then again with the DBC as canmatrix writes it back. Exits 77 (skipped) when
canmatrix is not installed."""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile

try:
    import canmatrix
    import canmatrix.formats
except ImportError:
    print("canmatrix is not installed: skipped")
    sys.exit(77)

FACTORS = ["1", "0.1", "0.01", "1E-3", "0.0100000000000000002", "2.5", "0.125", "3e2", "-0.5"]
OFFSETS = ["0", "-40", "100.5", "1e2", "-0.25", "2E-1"]
FD_LENGTHS = [12, 16, 20, 24, 32, 48, 64]


def bits_of(start, length, motorola):
    """Bit positions (byte * 8 + bit) a signal takes, as DBC numbers them."""
    if not motorola:
        return [start + index for index in range(length)]
    positions = []
    byte, bit = divmod(start, 8)
    for _ in range(length):
        positions.append(byte * 8 + bit)
        if bit == 0:
            byte, bit = byte + 1, 7
        else:
            bit -= 1
    return positions


def place(rng, taken, size, length, motorola):
    for _ in range(200):
        start = rng.randrange(size * 8)
        positions = bits_of(start, length, motorola)
        if all(p < size * 8 and p not in taken for p in positions):
            return start, positions
    return None, None


def random_signal(rng, name, taken, size, allow_float=True):
    motorola = rng.random() < 0.5
    kind = "int"
    roll = rng.random()
    if allow_float and roll < 0.08 and size * 8 - len(taken) >= 32:
        kind, length = "float", 32
    elif allow_float and roll < 0.12 and size * 8 - len(taken) >= 64:
        kind, length = "double", 64
    else:
        length = rng.choice([1, 1, 2, 3, 4, 7, 8, 8, 10, 12, 16, 16, 20, 24, 31, 32, 33, 48, 63, 64])
    start, positions = place(rng, taken, size, length, motorola)
    if start is None:
        return None
    signed = kind != "int" or rng.random() < 0.4
    labels = None
    if kind == "int" and rng.random() < 0.3 and length <= 16:
        factor, offset = "1", "0"  # canmatrix looks labels up by physical value
        low = -(1 << (length - 1)) if signed else 0
        high = (1 << (length - 1)) - 1 if signed else (1 << length) - 1
        labels = {rng.randint(low, high): "L%d \\\"q\\\" %s" % (i, name) for i in range(rng.randint(1, 5))}
    else:
        factor, offset = rng.choice(FACTORS), rng.choice(OFFSETS)
    return dict(name=name, start=start, length=length, motorola=motorola, signed=signed, kind=kind,
                factor=factor, offset=offset, labels=labels, positions=positions, mux=None)


def add_sub_multiplexer(rng, message, index, value, top, branch, size):
    motorola = rng.random() < 0.5
    length = rng.randint(1, 4)
    start, positions = place(rng, branch, size, length, motorola)
    if start is None:
        return
    sub = dict(name="Sub%d" % index, start=start, length=length, motorola=motorola, signed=False, kind="int",
               factor="1", offset="0", labels=None, positions=positions, mux="m%dM" % value, muxer=top,
               ranges=[(value, value)])
    branch.update(positions)
    message["signals"].append(sub)
    for count in range(rng.randint(1, 3)):
        low = rng.randrange(1 << length)
        high = min(low + rng.randint(0, 2), (1 << length) - 1)
        ranges = [(low, high)]
        if rng.random() < 0.5:
            other = rng.randrange(1 << length)
            if other < low or other > high:
                ranges.append((other, other))
        signal = random_signal(rng, "Sub%dc%d" % (index, count), set(branch), size)
        if signal is not None:
            branch.update(signal["positions"])
            signal.update(mux="m%d" % low, muxer=sub["name"], ranges=ranges)
            message["signals"].append(signal)


def set_value(data, signal, value):
    # Motorola positions run from the most significant bit, Intel ones from the least.
    lowest_first = signal["positions"][::-1] if signal["motorola"] else signal["positions"]
    for index, position in enumerate(lowest_first):
        byte, bit = divmod(position, 8)
        data[byte] = data[byte] & ~(1 << bit) | ((value >> index) & 1) << bit


def random_message(rng, index):
    roll = rng.random()
    if roll < 0.5:
        identifier, extended, size = rng.randrange(0x800), False, rng.randint(1, 8)
    elif roll < 0.8:
        identifier, extended, size = rng.randrange(0x20000000), True, 8
    else:
        identifier, extended, size = rng.randrange(0x800), False, rng.choice(FD_LENGTHS)
    message = dict(name="Msg%d" % index, identifier=identifier, extended=extended, size=size, signals=[])
    taken = set()
    multiplexed = size >= 2 and rng.random() < 0.35
    if multiplexed:
        motorola = rng.random() < 0.5
        length = rng.randint(1, 8)  # small, so that the chosen values come up
        start, positions = place(rng, taken, size, length, motorola)
        selector = None if start is None else dict(
            name="Sel%d" % index, start=start, length=length, motorola=motorola, signed=False, kind="int",
            factor="1", offset="0", labels=None, positions=positions, mux="M")
        if selector is not None:
            taken.update(selector["positions"])
            message["signals"].append(selector)
            values = rng.sample(range(1 << selector["length"]), min(3, 1 << selector["length"]))
            # Extended multiplexing: every multiplexed signal names its multiplexer and values in SG_MUL_VAL_,
            # and the first value's branch holds a second multiplexer with signals of its own.
            extended_mux = rng.random() < 0.5
            for value in values:
                branch = set(taken)
                for count in range(rng.randint(1, 3)):
                    signal = random_signal(rng, "M%dv%ds%d" % (index, value, count), branch, size)
                    if signal is not None:
                        branch.update(signal["positions"])
                        signal["mux"] = "m%d" % value
                        if extended_mux:
                            signal["muxer"], signal["ranges"] = selector["name"], [(value, value)]
                        message["signals"].append(signal)
                if extended_mux and value == values[0]:
                    add_sub_multiplexer(rng, message, index, value, selector["name"], branch, size)
    for count in range(rng.randint(1, 6)):
        signal = random_signal(rng, "S%d_%d" % (index, count), taken, size)
        if signal is not None:
            # Plain signals must stay clear of every multiplexed one too.
            clear = all(not (set(signal["positions"]) & set(other["positions"])) for other in message["signals"])
            if clear:
                taken.update(signal["positions"])
                message["signals"].append(signal)
    return message


def dbc_text(messages):
    lines = ['VERSION ""', "", "NS_ :", "\tCM_", "\tBA_DEF_", "\tVAL_", "", "BS_:", "", "BU_: Node", ""]
    for message in messages:
        number = message["identifier"] | (0x80000000 if message["extended"] else 0)
        lines.append("BO_ %d %s: %d Node" % (number, message["name"], message["size"]))
        for s in message["signals"]:
            mux = " " + s["mux"] if s["mux"] else ""
            lines.append(' SG_ %s%s : %d|%d@%s%s (%s,%s) [0|0] "u%s" Node' % (
                s["name"], mux, s["start"], s["length"], "0" if s["motorola"] else "1",
                "-" if s["signed"] else "+", s["factor"], s["offset"], s["name"][-2:]))
        lines.append("")
    lines.append('CM_ "random; file with \\"quotes\\"\nand two lines";')
    lines.append('BA_DEF_ BO_ "GenMsgCycleTime" INT 0 10000;')
    for message in messages:
        number = message["identifier"] | (0x80000000 if message["extended"] else 0)
        lines.append('BA_ "GenMsgCycleTime" BO_ %d 100;' % number)
        for s in message["signals"]:
            if s["labels"]:
                pairs = " ".join('%d "%s"' % (value, text) for value, text in sorted(s["labels"].items()))
                lines.append("VAL_ %d %s %s ;" % (number, s["name"], pairs))
            if s.get("muxer"):
                lines.append("SG_MUL_VAL_ %d %s %s %s;" % (number, s["name"], s["muxer"],
                                                          ", ".join("%d-%d" % r for r in s["ranges"])))
            if s["kind"] != "int":
                lines.append("SIG_VALTYPE_ %d %s : %d;" % (number, s["name"], 1 if s["kind"] == "float" else 2))
    return "\n".join(lines) + "\n"


def random_frames(rng, messages, count):
    frames = []
    for _ in range(count):
        message = rng.choice(messages)
        data = bytearray(rng.getrandbits(8) for _ in range(message["size"]))
        # Selector values that select something, most of the time.
        selector = next((s for s in message["signals"] if s["mux"] == "M"), None)
        values = [int(s["mux"][1:].rstrip("M")) for s in message["signals"]
                  if s["mux"] not in (None, "M") and s.get("muxer") in (None, selector and selector["name"])]
        if selector is not None and values and rng.random() < 0.8:
            set_value(data, selector, rng.choice(values))
        sub = next((s for s in message["signals"] if s["mux"] and s["mux"].endswith("M") and s["mux"] != "M"), None)
        if sub is not None and rng.random() < 0.8:
            children = [s for s in message["signals"] if s.get("muxer") == sub["name"]]
            if children:
                set_value(data, selector, sub["ranges"][0][0])
                set_value(data, sub, rng.choice(rng.choice(children)["ranges"])[0])
        frames.append((message, bytes(data)))
    return frames


def canmatrix_values(path, frames):
    database = canmatrix.formats.loadp_flat(path)
    results = []
    for index, (message, data) in enumerate(frames):
        frame = database.frame_by_id(canmatrix.ArbitrationId(message["identifier"], extended=message["extended"]))
        for name, value in frame.decode(bytearray(data)).items():
            label = value.named_value
            results.append((index, name, value.raw_value, value.phys_value, label if isinstance(label, str) else ""))
    return results


def our_values(tool, dbc, frames_path, folder):
    out = os.path.join(folder, "ours.tsv")
    run = subprocess.run([tool, dbc, frames_path, out], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit("decode-frames failed on %s: %s" % (dbc, run.stderr))
    rows = []
    with open(out, encoding="utf-8") as lines:
        for line in lines:
            index, name, raw, physical, label = line.rstrip("\n").split("\t")
            rows.append((int(index), name, raw, float(physical), label))
    return rows


def same_number(ours, theirs):
    theirs = float(theirs)
    if math.isnan(theirs) or math.isnan(ours):
        return math.isnan(theirs) and math.isnan(ours)
    if math.isinf(theirs) or math.isinf(ours):
        return theirs == ours
    return abs(ours - theirs) <= 1e-9 * max(1.0, abs(theirs))


def compare(ours, theirs, what):
    if len(ours) != len(theirs):
        names_ours = sorted((row[0], row[1]) for row in ours)
        names_theirs = sorted((row[0], row[1]) for row in theirs)
        missing = set(names_theirs) - set(names_ours)
        extra = set(names_ours) - set(names_theirs)
        raise SystemExit("%s: %d values against canmatrix's %d; missing %s, extra %s" % (
            what, len(ours), len(theirs), sorted(missing)[:5], sorted(extra)[:5]))
    theirs_by_key = {(row[0], row[1]): row for row in theirs}
    failures = 0
    for index, name, raw, physical, label in ours:
        other = theirs_by_key.get((index, name))
        if other is None:
            raise SystemExit("%s: frame %d: canmatrix has no %s" % (what, index, name))
        _, _, their_raw, their_physical, their_label = other
        if isinstance(their_raw, float):
            raw_ok = same_number(float(raw), their_raw)
        else:
            raw_ok = int(raw) == int(their_raw)
        if not (raw_ok and same_number(physical, their_physical) and label == their_label):
            failures += 1
            if failures <= 10:
                print("%s: frame %d %s: ours %s %r %r, canmatrix %s %s %r" % (
                    what, index, name, raw, physical, label, their_raw, their_physical, their_label))
    if failures:
        raise SystemExit("%s: %d of %d values differ" % (what, failures, len(ours)))
    print("%s: %d values agree" % (what, len(ours)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--messages", type=int, default=60)
    parser.add_argument("--frames", type=int, default=3000)
    arguments = parser.parse_args()
    rng = random.Random(arguments.seed)
    messages, seen = [], set()
    while len(messages) < arguments.messages:
        message = random_message(rng, len(messages))
        key = (message["identifier"], message["extended"])
        if key not in seen and message["signals"]:
            seen.add(key)
            messages.append(message)
    frames = random_frames(rng, messages, arguments.frames)
    with tempfile.TemporaryDirectory() as folder:
        dbc = os.path.join(folder, "random.dbc")
        with open(dbc, "w", encoding="utf-8") as out:
            out.write(dbc_text(messages))
        frames_path = os.path.join(folder, "frames.txt")
        with open(frames_path, "w") as out:
            for message, data in frames:
                out.write("%x %d %s\n" % (message["identifier"], int(message["extended"]), data.hex()))
        theirs = canmatrix_values(dbc, frames)
        compare(our_values(arguments.tool, dbc, frames_path, folder), theirs, "random DBC")
        rewritten = os.path.join(folder, "rewritten.dbc")
        canmatrix.formats.dumpp({"": canmatrix.formats.loadp_flat(dbc)}, rewritten)
        compare(our_values(arguments.tool, rewritten, frames_path, folder), theirs, "canmatrix's rewrite")


if __name__ == "__main__":
    main()
