"""Checks every record of a zip-based model file against the tag-name table,
with nothing but the standard library.

  body_check.py TABLE FILE [full]

TABLE holds one row a line, "tag kind name", kind being the number of the
value kind. Every record met in "model.dat" and in the metadata part must
have a row; containers must be tiled by their records; every leaf of a kind
of fixed size must have that size, and point arrays a multiple of a point.
With "full", the body record must hold every one of its 26 children, none
of them empty. Prints "ok", or the faults found.
"""
import io
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import container_check  # noqa: E402  (the container's layout)

CONTAINER = 1
POINT_ARRAY = 16
SENTINEL = 31
SIZES = {
    6: 1,     # bool
    2: 2,     # int16
    3: 4,     # int32
    21: 4,    # colour
    23: 4,    # time
    5: 8,     # double
    22: 16,   # GUID
    15: 24,   # point
    20: 24,   # vector
    19: 24,   # unit vector
    17: 32,   # plane
    13: 64,   # bounded line
    30: 72,   # matrix
    18: 104,  # transform
    12: 128,  # arc
    SENTINEL: 0,
}
BODY = 500
BODY_CHILDREN = set(range(501, 528))
METADATA_PATH = 522
METADATA_BUFFER = 523


def read_table(path):
    table = {}
    for line in open(path, encoding='utf-8'):
        parts = line.split()
        if len(parts) == 3:
            table.setdefault(int(parts[0]), (int(parts[1]), parts[2]))
    return table


def walk(data, start, end, table, where, faults):
    try:
        found = container_check.records(data, start, end)
    except ValueError as e:
        faults.append('%s: %s' % (where, e))
        return
    for tag, first, last in found:
        row = table.get(tag)
        if row is None:
            faults.append('%s: tag %d has no row' % (where, tag))
            continue
        kind, name = row
        size = last - first
        if kind == CONTAINER:
            walk(data, first, last, table, where + '/' + name, faults)
        elif kind in SIZES and size != SIZES[kind]:
            faults.append('%s/%s: %d bytes, its kind takes %d' % (where, name, size, SIZES[kind]))
        elif kind == POINT_ARRAY and size % 24 != 0:
            faults.append('%s/%s: %d bytes, not whole points' % (where, name, size))


def check(table_path, path, full):
    table = read_table(table_path)
    faults = []
    _, _, zipped = container_check.split(open(path, 'rb').read())
    z = zipfile.ZipFile(io.BytesIO(zipped))
    names = z.namelist()
    body = z.read('model.dat')
    walk(body, 0, len(body), table, 'model.dat', faults)
    for name in names:
        if name.endswith('meta.dat'):
            meta = z.read(name)
            walk(meta, 0, len(meta), table, name, faults)
    if full:
        top = container_check.records(body)
        if [r[0] for r in top] != [BODY]:
            faults.append('model.dat holds %r' % [r[0] for r in top])
        else:
            children = container_check.records(body, top[0][1], top[0][2])
            tags = [tag for tag, _, _ in children]
            expected = BODY_CHILDREN - ({METADATA_BUFFER} if METADATA_PATH in tags else {METADATA_PATH})
            if len(expected) != 26 or sorted(tags) != sorted(expected):
                faults.append('body children %r' % sorted(tags))
            for tag, first, last in children:
                if first == last:
                    faults.append('body child %d (%s) is empty' % (tag, table.get(tag, (0, '?'))[1]))
    print('\n'.join(faults) if faults else 'ok')


if __name__ == '__main__':
    check(sys.argv[1], sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == 'full')
