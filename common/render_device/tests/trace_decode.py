#!/usr/bin/env python3
"""Reads a trace of the tracing render device into its records and back.

    trace_decode.py decode TRACE        prints the records as JSON
    trace_decode.py encode JSON TRACE   writes the records of a JSON file as a trace

A record is {"tag", "call", "children"}; a block {"tag", "children"}; a leaf
{"tag", "kind", "hex"} with, for reading, "value" (numbers, text) or, for
objects, "id" and "object" (the kind of object the id was announced as).
Encoding uses the tags and the hex bytes alone, so a decoded trace encodes
back to the same bytes. A damaged trace raises TraceError, never anything else.
"""

import json
import math
import struct
import sys

CALLS = {
    1: "TracingDevice", 200: "CreateShaderLibrary", 214: "CreateProgram", 300: "CreateComputePipeline",
    400: "CreateGraphicsPipeline", 500: "CreateUniformSetAllocation", 600: "CreateVertexBuffer",
    700: "CreateTexture", 800: "CreateFramebuffer", 900: "CreatePrimaryCommandList",
    1000: "CreateSecondaryCommandList", 1100: "BeginFrame", 1300: "ExecuteCommandLists", 1400: "Present",
    1500: "WaitIdle", 3000: "SetColorAttachment", 3002: "SetDepthAttachment", 3100: "Upload",
    3201: "SetBinding", 3301: "Map", 3302: "Unmap", 3304: "SetUserValue", 3306: "SetSize",
    3400: "MapVertexData", 3401: "UnmapVertexData", 3403: "MapIndexData", 3404: "UnmapIndexData",
    3500: "BindUniformSet", 3503: "SetUniformValues", 3505: "BindVertexBuffer", 3506: "Draw",
    3507: "DrawIndexed", 3508: "DrawIndirect", 3509: "DrawIndexedIndirect", 3518: "Dispatch", 3519: "End",
    3520: "BeginRenderPass", 3523: "EndRenderPass", 3524: "BindComputePipeline", 3525: "BindGraphicsPipeline",
    3526: "ExecuteSecondary", 3527: "CopyTexture", 3528: "CopyTextureToReadback", 3529: "Reset",
}

BLOCKS = {201, 202, 206, 210, 216, 503, 505, 1600, 1601, 1605, 1606, 1609, 1611, 1700, 1800, 1802, 1803, 1900,
          2000, 2100, 2200, 2300, 2400, 2406, 2407, 2500, 2600, 2700, 3004, 3005, 3006, 3202}

OBJECTS = {
    2: "device", 213: "shader library", 220: "shader program", 301: "compute pipeline", 401: "graphics pipeline",
    502: "uniform set allocation", 504: "uniform set", 3300: "uniform buffer", 3200: "sampler",
    602: "vertex buffer", 715: "texture", 802: "framebuffer", 901: "primary command list",
    1001: "secondary command list",
}
# References under a tag of their own, and the kind they name.
REFERENCE_KINDS = {302: 301, 402: 401, 3009: 715}
# The object tags that announce an object, by the record or block they are in.
ANNOUNCEMENTS = {(1, 2), (200, 213), (214, 220), (300, 301), (400, 401), (500, 502), (503, 504), (505, 3300),
                 (505, 3200), (600, 602), (700, 715), (800, 802), (900, 901), (1000, 1001)}

INTS = {501, 703, 704, 705, 706, 801, 1200, 1607, 1804, 1805, 1901, 1902, 1903, 1904, 2001, 2002, 2003, 2004,
        2301, 2304, 2505, 2506, 2507, 2701, 3001, 3203, 3305, 3307, 3501, 3502, 3510, 3511, 3512, 3513, 3514,
        3515, 3516, 3517}
BYTES = {701, 702, 1603, 1604, 1608, 1610, 1613, 1801, 1806, 2203, 2204, 2205, 2403, 2501, 2502, 2503, 2504,
         2602, 2608, 2609, 2610, 2611, 2612, 2613, 2614, 2702}
BOOLS = {707, 712, 714, 2101, 2201, 2202, 2302, 2305, 2306, 2401, 2402, 2404, 2405, 2601, 2607, 3007, 3008}
FLOATS = {708, 709, 710, 711, 713, 2102, 2103, 2104, 2206, 2303, 2408, 2409, 2603, 2604, 2605, 2606, 3521, 3522}
TEXTS = {203, 204, 205, 207, 208, 209, 217, 218, 219, 1602, 1612}
DATA = {211, 601, 3101, 3303, 3402, 3405, 3504}

# The deepest the device nests blocks: a record, a layout list, a layout,
# its bindings, one binding, its fields, one field.
MAX_DEPTH = 8
HEADER = 6


class TraceError(Exception):
    """The trace is damaged: the message says where."""


def _leaf(tag, payload):
    if tag in INTS:
        if len(payload) != 4:
            raise TraceError(f"int {tag} of {len(payload)} bytes")
        return {"tag": tag, "kind": "int", "value": struct.unpack("<i", payload)[0]}
    if tag in BYTES or tag in BOOLS:
        if len(payload) != 1:
            raise TraceError(f"byte {tag} of {len(payload)} bytes")
        kind = "bool" if tag in BOOLS else "byte"
        return {"tag": tag, "kind": kind, "value": payload[0] if kind == "byte" else payload[0] != 0}
    if tag in FLOATS:
        if len(payload) != 4:
            raise TraceError(f"float {tag} of {len(payload)} bytes")
        value = struct.unpack("<f", payload)[0]
        return {"tag": tag, "kind": "float", "value": value if math.isfinite(value) else repr(value)}
    if tag in TEXTS:
        return {"tag": tag, "kind": "text", "value": payload.decode("utf-8", errors="replace")}
    if tag in DATA:
        return {"tag": tag, "kind": "data", "size": len(payload)}
    raise TraceError(f"unknown tag {tag}")


class _Reader:
    def __init__(self, data):
        self.data = bytes(data)
        self.kinds = {}  # id -> the tag it was announced under

    def header(self, position, end):
        if end - position < HEADER:
            raise TraceError(f"truncated record header at {position}")
        tag, size = struct.unpack_from("<HI", self.data, position)
        if size > end - position - HEADER:
            raise TraceError(f"record {tag} at {position} runs past its end ({size} bytes)")
        return tag, position + HEADER, position + HEADER + size

    def block(self, tag, start, end, depth):
        children = []
        position = start
        while position < end:
            child, payload, after = self.header(position, end)
            if child in BLOCKS:
                if depth + 1 >= MAX_DEPTH:
                    raise TraceError(f"blocks nested too deeply at {position}")
                children.append(self.block(child, payload, after, depth + 1))
            elif child in OBJECTS or child in REFERENCE_KINDS:
                children.append(self.object(tag, child, self.data[payload:after]))
            elif child in CALLS:
                raise TraceError(f"record {child} inside {tag}")
            else:
                entry = _leaf(child, self.data[payload:after])
                entry["hex"] = self.data[payload:after].hex()
                children.append(entry)
            position = after
        return {"tag": tag, "children": children}

    def object(self, parent, tag, payload):
        if not 1 <= len(payload) <= 8:
            raise TraceError(f"id {tag} of {len(payload)} bytes")
        number = int.from_bytes(payload, "little")
        if number == 0:
            raise TraceError(f"zero id under {tag}")
        if (parent, tag) in ANNOUNCEMENTS:
            if number in self.kinds:
                raise TraceError(f"id {number} announced twice")
            self.kinds[number] = tag
            kind, announced = "id", tag
        else:
            announced = self.kinds.get(number)
            if announced is None:
                raise TraceError(f"reference {tag} to unknown id {number}")
            if announced != REFERENCE_KINDS.get(tag, tag):
                raise TraceError(f"reference {tag} to a {OBJECTS[announced]}")
            kind = "ref"
        return {"tag": tag, "kind": kind, "id": number, "object": OBJECTS[announced], "hex": payload.hex()}

    def records(self):
        records = []
        position = 0
        while position < len(self.data):
            tag, payload, after = self.header(position, len(self.data))
            if tag not in CALLS:
                raise TraceError(f"unknown record {tag} at {position}")
            children = self.block(tag, payload, after, 1)["children"]
            call = CALLS[tag]
            if tag == 3527:
                # The copy to the surface names one texture, the copy between textures two.
                textures = sum(1 for child in children if child["tag"] == 715)
                call = "CopyTextureToSurface" if textures == 1 else "CopyTexture"
            records.append({"tag": tag, "call": call, "children": children})
            position = after
        return records


def decode(data):
    """The records of a trace, in the order of the calls."""
    return _Reader(data).records()


def _encode_into(out, entry):
    tag = entry["tag"]
    if "children" in entry:
        payload = bytearray()
        for child in entry["children"]:
            _encode_into(payload, child)
    else:
        payload = bytes.fromhex(entry["hex"])
    out += struct.pack("<HI", tag, len(payload))
    out += payload


def encode(records):
    """The trace bytes of a list of records."""
    out = bytearray()
    for record in records:
        _encode_into(out, record)
    return bytes(out)


def to_json(records):
    return json.dumps(records, indent=1)


def announced_ids(entry):
    """The ids an entry announces, in the order they appear."""
    if entry.get("kind") == "id":
        return [entry["id"]]
    return [number for child in entry.get("children", []) for number in announced_ids(child)]


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "decode":
            with open(argv[2], "rb") as trace:
                print(to_json(decode(trace.read())))
            return 0
        if len(argv) == 4 and argv[1] == "encode":
            with open(argv[2], encoding="utf-8") as source:
                records = json.load(source)
            data = encode(records)
            with open(argv[3], "wb") as trace:
                trace.write(data)
            return 0
    except TraceError as error:
        print(f"{argv[2]}: {error}", file=sys.stderr)
        return 1
    except (OSError, ValueError, KeyError, TypeError, AttributeError) as error:
        print(f"{argv[2]}: {error}", file=sys.stderr)
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
