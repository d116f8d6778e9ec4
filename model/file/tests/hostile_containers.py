"""Writes hostile variants of a zip-based model file: parts that inflate far
beyond anything a model holds, sizes that lie, and a package inside the zip
that is itself a bomb.

  hostile_containers.py FILE K OUTDIR MIB

Each variant is OUTDIR/<name>.qdx; the names are printed one a line. A bomb
is MIB mebibytes of zeros (or of an XML element, for documents), written a
piece at a time, so that neither this script nor the file holds it whole.
"""
import io
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from container_check import central_record, container, split, zip64_size  # noqa: E402

CHUNK = 1 << 20


def write_bomb(z, name, size, unit):
    info = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    piece = unit * (CHUNK // len(unit))
    with z.open(info, 'w', force_zip64=True) as out:
        while size > 0:
            out.write(piece[:size])
            size -= min(size, len(piece))


def rebuilt(entries, changes):
    """The entries in order; a change of ('bomb', unit, size) makes its
    entry that many bytes of the unit, one of ('data', bytes) gives it other
    data."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, raw in entries:
            change = changes.get(name, ('data', raw))
            if change[0] == 'bomb':
                write_bomb(z, name, change[2], change[1])
            else:
                z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), change[1])
    return out.getvalue()


def declare(zipped, name, size):
    """The entry's unpacked size as both of its headers record it."""
    forged = bytearray(zipped)
    for info in zipfile.ZipFile(io.BytesIO(zipped)).infolist():
        if info.filename != name:
            continue
        at = info.header_offset
        name_length, extra_length = struct.unpack_from('<HH', forged, at + 26)
        struct.pack_into('<I', forged, at + 22, size)
        # The ZIP64 field of the local header, when there is one.
        extra = at + 30 + name_length
        end = extra + extra_length
        while extra + 4 <= end:
            tag, length = struct.unpack_from('<HH', forged, extra)
            if tag == 1:
                struct.pack_into('<I', forged, at + 22, 0xFFFFFFFF)
                struct.pack_into('<Q', forged, extra + 4, size)
            extra += 4 + length
    struct.pack_into('<I', forged, central_record(bytes(forged), name) + 24, size)
    return bytes(forged)


def main(path, k, outdir, mib):
    data = open(path, 'rb').read()
    zipped = split(data)[2]
    z = zipfile.ZipFile(io.BytesIO(zipped))
    entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    names = [n for n, _ in entries]

    def first(test):
        return next(n for n in names if test(n))

    material = first(lambda n: n.startswith('materials/') and n.endswith('/material.xml'))
    style = first(lambda n: n.startswith('styles/') and n.endswith('/style.xml'))
    schema = first(lambda n: n.startswith('classifications/'))
    xml = ('bomb', b'<a/>', mib << 20)
    zero = ('bomb', b'\0', mib << 20)
    out = {
        'body': rebuilt(entries, {'model.dat': zero}),
        'material': rebuilt(entries, {material: xml}),
        'style': rebuilt(entries, {style: xml}),
        'texture': rebuilt(entries, {'meta/model_thumbnail.png': zero}),
        'metadata': rebuilt(entries, {'meta/meta.dat': zero}),
    }
    # Sizes that lie: small ones for a bomb's data (the read must stop where
    # the size says), and a ZIP64 size no memory holds for a small body.
    out['body_lie'] = declare(out['body'], 'model.dat', 65536)
    out['material_lie'] = declare(out['material'], material, 4096)
    out['body_zip64'] = zip64_size(zipped, 'model.dat', 1 << 62)
    # The schema package is a zip in the zip: its first entry a bomb.
    inner = zipfile.ZipFile(io.BytesIO(dict(entries)[schema]))
    inner_entries = [(i.filename, inner.read(i.filename)) for i in inner.infolist()]
    nested = rebuilt(inner_entries, {inner_entries[0][0]: xml})
    out['nested'] = rebuilt(entries, {schema: ('data', nested)})
    # A document just within its limit, of the elements that cost the
    # parser most: read, and refused for its content.
    out['material_full'] = rebuilt(entries, {material: ('bomb', b'<a/>', 1000 << 10)})

    for name, zipped_variant in out.items():
        with open(os.path.join(outdir, name + '.qdx'), 'wb') as f:
            f.write(container(data, zipped_variant, k))
        print(name)


if __name__ == '__main__':
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]))
