"""Checks a zip-based model file with nothing but the standard library, and
makes damaged variants of it.

  container_check.py check FILE K [N] prints "ok", or the faults found; with N,
                                      the body must hold N definitions
  container_check.py variants FILE K OUTDIR
                                      writes one file per variant into OUTDIR
  container_check.py entries ZIP      prints the entry names in their order
  container_check.py parts ZIP URI    checks the material parts of a bare
                                      zip whose "model.dat" holds records

K is the constant that the entry checksum mixes in. The layout checked is the
file's own: two archive strings, the "VFF" record, then a zip archive whose
offsets count from its first byte.
"""
import io
import re
import struct
import sys
import zipfile
import zlib

BODY_ORDER = [521, 512, 501, 506, 507, 516, 508, 520, 503, 504, 509, 510, 511, 513,
              515, 505, 502, 524, 525, 518, 519, 517, 526, 527]
# The leaves of the flat settings records, in writing order.
CAMERA_ORDER = [13501, 13502, 13503, 13504, 13505, 13506, 13508, 13507, 13509, 13510,
                13511, 13512, 13513, 13514, 13515, 13516, 13517]
RENDERING_ORDER = (list(range(29501, 29514)) + [29568, 29569] + list(range(29515, 29568))
                   + [29570])
SHADOW_ORDER = list(range(26001, 26017))
# The namespace of the style documents under "styles/<folder>/style.xml".
STYLE_URI = 'http://vellomar.mirova.com/schemas/vellomar/1.0/style'
META_ORDER = [117, 118, 119, 115, 116, 102, 103, 104, 105, 106, 107, 108, 110, 113,
              121, 114, 109, 112, 111, 120]


def archive_string(data, at):
    """One archive string at `at`: (text, offset after it)."""
    if data[at:at + 3] != b'\xff\xfe\xff':
        raise ValueError('no UTF-16 archive string at %d' % at)
    count = data[at + 3]
    if count == 0xFF:
        raise ValueError('long strings are not expected in a header')
    text = data[at + 4:at + 4 + 2 * count].decode('utf-16-le')
    return text, at + 4 + 2 * count


def split(data):
    """(header length H, record fields, zip bytes)."""
    _, at = archive_string(data, 0)
    _, at = archive_string(data, at)
    if data[at:at + 3] != b'VFF':
        raise ValueError('no VFF marker')
    size, major, minor, checksum = struct.unpack_from('<HHHI', data, at + 3)
    return at, (size, major, minor, checksum), data[at + 5 + size:]


def checksum(crcs, k):
    crc = 0
    for value in crcs[0::2]:
        crc = zlib.crc32(struct.pack('<I', ~value & 0xFFFFFFFF), crc)
    for value in crcs[1::2]:
        crc = zlib.crc32(struct.pack('<I', value - k if value > k else value), crc)
    return crc & 0xFFFFFFFF


def records(data, start=0, end=None):
    """The records that tile data[start:end] exactly: (tag, payload start, payload end)."""
    end = len(data) if end is None else end
    out = []
    at = start
    while at < end:
        if end - at < 6:
            raise ValueError('a record header is cut at %d' % at)
        tag, size = struct.unpack_from('<HI', data, at)
        if at + 6 + size > end:
            raise ValueError('record %d at %d runs past its parent' % (tag, at))
        out.append((tag, at + 6, at + 6 + size))
        at += 6 + size
    return out


def only(data, start, end, tag):
    found = [r for r in records(data, start, end) if r[0] == tag]
    if len(found) != 1:
        raise ValueError('%d records %d' % (len(found), tag))
    return found[0]


def image_kind(raw):
    if raw.startswith(b'\x89PNG'):
        return 4
    if raw.startswith(b'\xff\xd8'):
        return 1
    return 0


def tag_kinds():
    """{tag: value kind} from the format's tag table beside this script."""
    import os
    import re
    table = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'qdx_tags.h')).read()
    return {int(tag): kind for tag, kind in re.findall(r'X\((\d+), (\w+), \w+\)', table)}


def id_value(raw):
    return int.from_bytes(raw, 'little')


def id_list(raw):
    ids, at = [], 0
    while at < len(raw):
        count = raw[at]
        ids.append(int.from_bytes(raw[at + 1:at + 1 + count], 'little'))
        at += 1 + count
    return ids


def check_references(body, start, end, names, definitions):
    """Every reference names an id an earlier record owns (the curves' lazy
    edge references aside), definitions come before the definitions that
    place them, hidden elements by ascending id, and every thumbnail part is
    named by the body."""
    kinds = tag_kinds()
    containers = {t for t, kind in kinds.items() if kind == 'Container'}
    # 1001 is the id counter, not a reference; 19003 and 19004 are read lazily.
    skipped = {1001, 19003, 19004}
    faults = []
    owned = set()
    named = set()
    defs = []  # (own id, ids of the definitions its instances place)

    def visit(start, end, inside):
        for tag, a, b in records(body, start, end):
            kind = kinds.get(tag)
            raw = body[a:b]
            if kind == 'OwnId':
                owned.add(id_value(raw))
                if inside is not None and inside['id'] is None:
                    inside['id'] = id_value(raw)
            elif kind == 'Reference' and tag not in skipped:
                if id_value(raw) not in owned:
                    faults.append('%d names %d before it is written' % (tag, id_value(raw)))
                if tag == 6503 and inside is not None:
                    inside['places'].add(id_value(raw))
            elif kind == 'ReferenceArray':
                ids = id_list(raw)
                for value in ids:
                    if value not in owned:
                        faults.append('%d names %d before it is written' % (tag, value))
                if tag == 29003 and ids != sorted(set(ids)):
                    faults.append('29003 ids not ascending: %r' % ids)
            elif tag in (9002, 8500):
                named.add(raw.decode('utf-8'))
            if tag == 5500:
                entry = {'id': None, 'places': set()}
                visit(a, b, entry)
                defs.append(entry)
            elif tag in containers:
                visit(a, b, inside)

    visit(start, end, None)
    seen = set()
    for entry in defs:
        if entry['id'] is None or entry['id'] in seen:
            faults.append('definition without an id of its own, or twice: %r' % entry['id'])
        if not entry['places'] <= seen:
            faults.append('definition %r places %r, written later' % (entry['id'], entry['places'] - seen))
        seen.add(entry['id'])
    if definitions is not None and len(defs) != definitions:
        faults.append('%d definitions, not %d' % (len(defs), definitions))
    for name in names:
        if name.startswith(('thumbnails/', 'scene_thumbnails/')) and name not in named:
            faults.append('nothing names ' + name)
    return faults


def check(path, k, definitions=None):
    faults = []
    data = open(path, 'rb').read()
    header, at = archive_string(data, 0)
    version, h = archive_string(data, at)
    if data[:4] != b'\xff\xfe\xff\x0e' or header != 'Vellomar Model':
        faults.append('header string')
    if version != '{21.1.332}' or h != 56:
        faults.append('version record %r, H = %d' % (version, h))
    h, (size, major, minor, stored), zipped = split(data)
    if (size, major, minor) != (8, 1, 11):
        faults.append('record %r' % ((size, major, minor),))
    z = zipfile.ZipFile(io.BytesIO(zipped))
    if z.testzip() is not None:
        faults.append('testzip: ' + z.testzip())
    infos = z.infolist()
    if checksum([i.CRC for i in infos], k) != stored:
        faults.append('checksum')
    names = [i.filename for i in infos]
    if len(set(n.lower() for n in names)) != len(names):
        faults.append('names not unique without case')
    if names[-1] != 'model.dat':
        faults.append('model.dat is not last')
    meta = [n for n in names if n.startswith('meta/')]
    if names[:len(meta)] != meta:
        faults.append('meta entries not first')
    for info in infos:
        if info.compress_type != zipfile.ZIP_DEFLATED:
            faults.append('%s method %d' % (info.filename, info.compress_type))
        if info.date_time != (1980, 0, 0, 0, 0, 0):
            faults.append('%s date %r' % (info.filename, info.date_time))
        level_bits = info.flag_bits & 6
        if info.filename in ('model.dat', 'meta/meta.dat') or re.fullmatch(r'styles/[^/]+/style\.xml', info.filename):
            if level_bits != 6:
                faults.append('%s not at the fastest level' % info.filename)
        elif info.filename.startswith('materials/') and info.filename.endswith('/material.xml'):
            pass  # documents are compressed; the parts check looks at them
        else:
            # Level 0: no level bits, and the deflate data is stored blocks.
            local = info.header_offset
            name_length, extra_length = struct.unpack_from('<HH', zipped, local + 26)
            first = zipped[local + 30 + name_length + extra_length]
            if level_bits != 0 or (first >> 1) & 3 != 0:
                faults.append('%s not stored at level 0' % info.filename)

    body = z.read('model.dat')
    top = records(body)
    if [r[0] for r in top] != [500]:
        faults.append('model.dat holds %r' % [r[0] for r in top])
    children = records(body, top[0][1], top[0][2])
    tags = [r[0] for r in children]
    # The active background image, when there is one, follows the images.
    if 514 in tags and tags[tags.index(514) - 1] != 513:
        faults.append('514 does not follow 513')
    tags = [t for t in tags if t != 514]
    if tags[0] != 522 or tags[1:] != BODY_ORDER:
        faults.append('body children %r' % tags)
    # A background image's picture is a part of its own beside the body, JPEG quality kept.
    found = []
    walk(body, children[0][1] - 6, top[0][2], found)
    for tag, payload in found:
        if tag == 9002 and payload.decode('utf-8') not in names:
            faults.append('9002 names no entry: %r' % payload)
    if any(tag == 10500 for tag, _ in found):
        if 'matched_photos/site.jpg' not in names:
            faults.append('no matched_photos/site.jpg')
        photo = [p for t, p in found if t == 11003][0]
        if 9004 not in [r[0] for r in records(photo, 6, len(photo))]:
            faults.append('no 9004 with the photo')
    style_and_schema_parts(z, names, found, faults)
    faults += check_references(body, top[0][1], top[0][2], names, definitions)
    if body[children[0][1]:children[0][2]] != b'meta/meta.dat':
        faults.append('522 names %r' % body[children[0][1]:children[0][2]])

    span = {tag: (s, e) for tag, s, e in children}
    for wrapper, record, order in ((506, 13500, CAMERA_ORDER), (507, 29500, RENDERING_ORDER),
                                   (516, 26000, SHADOW_ORDER)):
        _, s, e = only(body, *span[wrapper], record)
        leaves = [r[0] for r in records(body, s, e) if r[0] != 1500]
        if leaves != order:
            faults.append('%d leaves %r' % (record, leaves))
    # An attribute container writes its list only when it holds attributes.
    _, s, e = only(body, *span[521], 14001)
    for tag, ls, le in records(body, s, e):
        if tag == 14002 and ls == le:
            faults.append('14001 with an empty 14002')

    meta_data = z.read('meta/meta.dat')
    top = records(meta_data)
    if [r[0] for r in top] != [100]:
        faults.append('meta.dat holds %r' % [r[0] for r in top])
    fields = records(meta_data, top[0][1], top[0][2])
    if [r[0] for r in fields] != META_ORDER:
        faults.append('metadata children %r' % [r[0] for r in fields])
    value = {tag: meta_data[s:e] for tag, s, e in fields}
    u16 = lambda tag: struct.unpack('<H', value[tag])[0]
    if (u16(115), u16(116), u16(118), u16(119)) != (1, 11, 21, 1):
        faults.append('versions %r' % ((u16(115), u16(116), u16(118), u16(119)),))
    if '{%s}' % value[117].decode('utf-8') != version:
        faults.append('117 %r against the header' % value[117])
    for tag, entry in ((103, 'meta/model_thumbnail.png'), (104, 'meta/preview_thumbnail.png')):
        s, e = [(s, e) for t, s, e in fields if t == tag][0]
        _, ds, de = only(meta_data, s, e, 9000)
        dib = {t: meta_data[a:b] for t, a, b in records(meta_data, ds, de)}
        raw = z.read(entry)
        kind = struct.unpack('<i', dib[9001])[0]
        if dib.get(9002) != entry.encode() or kind != image_kind(raw) or kind == 0:
            faults.append('%d: kind %d, path %r' % (tag, kind, dib.get(9002)))
        if (9004 in dib) != (kind == 1):
            faults.append('%d: JPEG quality present %s' % (tag, 9004 in dib))
    print('ok' if not faults else '\n'.join(faults))


def style_and_schema_parts(z, names, found, faults):
    """Style documents, watermark images and schema packages beside the body."""
    import xml.etree.ElementTree as ET
    documents = [n for n in names if re.fullmatch(r'styles/[^/]+/style\.xml', n)]
    for name in documents:
        raw = z.read(name)
        root = ET.fromstring(raw)
        if root.tag != '{%s}styleDocument' % STYLE_URI:
            faults.append('root %s in %s' % (root.tag, name))
        text = raw.decode('utf-8')
        if '<sty:styleDocument' not in text or 'xmlns:sty="%s"' % STYLE_URI not in text:
            faults.append('prefix in ' + name)
        # Images inside are named beside the document ("./") or by their part.
        folder = name.rsplit('/', 1)[0]
        for element in root.iter():
            ref = element.get('path')
            if ref is None or not element.tag.endswith('}image'):
                continue
            target = folder + '/' + ref[2:] if ref.startswith('./') else ref
            if target not in names:
                faults.append('%s names no entry: %s' % (name, ref))
    # Each style record names the folder of its own document.
    named = ['styles/%s/style.xml' % p.decode('utf-8') for t, p in found if t == 27503]
    if sorted(named) != sorted(documents):
        faults.append('27503 folders %r against the documents %r' % (named, documents))
    for tag, payload in found:
        if tag != 12006:
            continue
        for inner, a, b in records(payload):
            paths = [payload[a:b]] if inner == 9005 else []
            if inner == 9000:
                paths = [payload[c:d] for t, c, d in records(payload, a, b) if t == 9002]
            for path in paths:
                text = path.decode('utf-8')
                if not text.startswith('watermarks/') or text not in names:
                    faults.append('watermark image at %r' % text)
    packages = [n for n in names if n.startswith('classifications/')]
    for name in packages:
        if not name.lower().endswith('.qdc') or not zipfile.is_zipfile(io.BytesIO(z.read(name))):
            faults.append('not a schema package: ' + name)
    stored = [p.decode('utf-8') for t, p in found if t == 26503]
    if sorted(stored) != sorted(packages):
        faults.append('26503 paths %r against the packages %r' % (stored, packages))


def rebuild(entries, method=zipfile.ZIP_DEFLATED):
    """A new zip of (name, bytes) in order, as Python's zipfile writes it."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w', method) as z:
        for name, raw in entries:
            z.writestr(zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0)), raw, compress_type=method)
    return out.getvalue()


def container(data, zipped, k=None, stored=None, size=8):
    """The file's header strings, a record over the zip, the zip."""
    h = split(data)[0]
    crcs = [i.CRC for i in zipfile.ZipFile(io.BytesIO(zipped)).infolist()]
    value = checksum(crcs, k) if stored is None else stored
    return data[:h] + b'VFF' + struct.pack('<HHHI', size, 1, 11, value) + b'\0' * (size - 8) + zipped


def central_record(zipped, name):
    at = zipped.find(b'PK\x01\x02')
    while at >= 0:
        length = struct.unpack_from('<H', zipped, at + 28)[0]
        if zipped[at + 46:at + 46 + length] == name.encode():
            return at
        at = zipped.find(b'PK\x01\x02', at + 4)
    raise ValueError('no directory record of ' + name)


def zip64_size(zipped, name, size):
    """The zip with the entry's unpacked size in the directory given as a
    ZIP64 field of `size`."""
    at = central_record(zipped, name)
    name_length, extra_length, comment_length = struct.unpack_from('<HHH', zipped, at + 28)
    end = at + 46 + name_length + extra_length + comment_length
    entry = bytearray(zipped[at:end])
    struct.pack_into('<I', entry, 24, 0xFFFFFFFF)
    extra = struct.pack('<HHQ', 1, 8, size)
    entry = entry[:46 + name_length + extra_length] + extra + entry[46 + name_length + extra_length:]
    struct.pack_into('<H', entry, 30, extra_length + len(extra))
    forged = bytearray(zipped[:at] + bytes(entry) + zipped[end:])
    eocd = forged.rfind(b'PK\x05\x06')
    struct.pack_into('<I', forged, eocd + 12, struct.unpack_from('<I', forged, eocd + 12)[0] + len(extra))
    return bytes(forged)


def with_meta(meta_data, change):
    """meta.dat with its record 100's children passed through `change`."""
    top = records(meta_data)[0]
    kept = b''
    for tag, s, e in change(records(meta_data, top[1], top[2])):
        payload = meta_data[s:e] if isinstance(s, int) else s
        kept += struct.pack('<HI', tag, len(payload)) + payload
    return struct.pack('<HI', 100, len(kept)) + kept


def variants(path, k, outdir):
    data = open(path, 'rb').read()
    h, (size, major, minor, stored), zipped = split(data)
    z = zipfile.ZipFile(io.BytesIO(zipped))
    entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    record = h + 3
    out = {}

    out['size10'] = data[:record] + struct.pack('<H', 10) + data[record + 2:h + 13] + b'\0\0' + zipped
    out['size7'] = data[:record] + struct.pack('<H', 7) + data[record + 2:]
    out['novff'] = data[:h] + b'XYZ' + data[h + 3:]
    # The thumbnail's: model.dat itself would no longer read.
    flipped = bytearray(zipped)
    flipped[central_record(zipped, 'meta/model_thumbnail.png') + 16] ^= 0x01
    out['dircrc'] = data[:h + 13] + bytes(flipped)
    out['reordered'] = container(data, rebuild(entries[::-1]), stored=stored)
    out['badsum'] = container(data, zipped, stored=(stored + 1) & 0xFFFFFFFF)

    # model.dat changed while every CRC stays as it was: only its data lies.
    changed = [(n, r[:-1] + bytes([r[-1] ^ 1]) if n == 'model.dat' else r) for n, r in entries]
    corrupt = bytearray(rebuild(changed))
    crc = [i.CRC for i in z.infolist() if i.filename == 'model.dat'][0]
    for info in zipfile.ZipFile(io.BytesIO(bytes(corrupt))).infolist():
        if info.filename == 'model.dat':
            struct.pack_into('<I', corrupt, info.header_offset + 14, crc)
    struct.pack_into('<I', corrupt, central_record(bytes(corrupt), 'model.dat') + 16, crc)
    out['corrupt'] = container(data, bytes(corrupt), k)

    out['nomodel'] = container(data, rebuild([e for e in entries if e[0] != 'model.dat']), k)

    # A ZIP64 size of 2^62 for model.dat in the directory.
    out['zip64'] = data[:h + 13] + zip64_size(zipped, 'model.dat', 1 << 62)

    old = 'taborin page'.encode('utf-16-le')
    out['taborin'] = b'\xff\xfe\xff' + bytes([len(old) // 2]) + old + data[32:]

    meta_data = dict(entries)['meta/meta.dat']

    def leaf(tag, raw):
        return lambda fields: [(t, raw, None) if t == tag else (t, s, e) for t, s, e in fields]

    def both(*changes):
        def run(fields):
            for change in changes:
                fields = change(fields)
            return fields
        return run

    u16 = lambda value: struct.pack('<H', value)
    metas = {
        'meta1_12': leaf(116, u16(12)),
        'meta2_0': both(leaf(115, u16(2)), leaf(116, u16(0))),
        'metanoversion': lambda fields: [f for f in fields if f[0] not in (115, 116)],
        'checked20': both(leaf(112, b'\x01'), leaf(118, u16(20))),
        'checked21': both(leaf(112, b'\x01'), leaf(118, u16(21))),
    }
    for name, change in metas.items():
        remade = [(n, with_meta(meta_data, change) if n == 'meta/meta.dat' else r) for n, r in entries]
        out[name] = container(data, rebuild(remade), k)

    out['rebuilt'] = container(data, rebuild(entries), k)
    for name, raw in out.items():
        open('%s/%s.qdx' % (outdir, name), 'wb').write(raw)
    print('ok')


# Records that hold records, as far as the parts check walks the body.
CONTAINERS = {9000, 9502, 12006, 10500, 10501, 11000, 11003, 13000, 15500, 15503, 16000, 16003,
              515, 11500, 11501, 12000, 518, 27000, 27001, 27003, 27500, 517, 26500}


def walk(data, start, end, out):
    for tag, a, b in records(data, start, end):
        out.append((tag, data[a:b]))
        if tag in CONTAINERS:
            walk(data, a, b, out)


def parts(path, uri):
    import xml.etree.ElementTree as ET
    faults = []
    z = zipfile.ZipFile(path)
    infos = z.infolist()
    names = [i.filename for i in infos]
    if len(set(names)) != len(names):
        faults.append('an entry name repeats')
    body = z.read('model.dat')
    found = []
    walk(body, 0, len(body), found)
    for tag, payload in found:
        text = payload.decode('utf-8') if tag in (9002, 13004) else ''
        if tag == 9002 and text not in names:
            faults.append('9002 names no entry: ' + text)
        if tag == 13004 and 'materials/%s/material.xml' % text not in names:
            faults.append('13004 names no document: ' + text)
    images = {}
    for info in infos:
        name = info.filename
        if name.endswith('/material.xml') and name.startswith('materials/'):
            raw = z.read(name)
            if info.compress_type != zipfile.ZIP_DEFLATED or info.compress_size >= info.file_size:
                faults.append('document not deflated: ' + name)
            root = ET.fromstring(raw)
            if root.tag != '{%s}materialDocument' % uri:
                faults.append('root %s in %s' % (root.tag, name))
            text = raw.decode('utf-8')
            if '<mat:materialDocument' not in text or 'xmlns:mat="%s"' % uri not in text:
                faults.append('prefix in ' + name)
            indents = [len(l) - len(l.lstrip(' ')) for l in text.split('\n') if l.strip()]
            if '\t' in text or '\r' in text or any(n % 2 for n in indents) or 2 not in indents:
                faults.append('indentation in ' + name)
            folder = name.rsplit('/', 1)[0]
            for element in root.iter():
                ref = element.get('path')
                if ref is None or not element.tag.endswith('}image'):
                    continue
                target = folder + '/' + ref[2:] if ref.startswith('./') else ref
                if target not in names:
                    faults.append('%s names no entry: %s' % (name, ref))
        elif name != 'model.dat':
            raw = z.read(name)
            if info.compress_type != zipfile.ZIP_DEFLATED or info.compress_size < info.file_size:
                faults.append('image not stored at level 0: ' + name)
            if raw in images:
                faults.append('%s repeats %s' % (name, images[raw]))
            images[raw] = name
    print('\n'.join(faults) if faults else 'ok')


if __name__ == '__main__':
    if sys.argv[1] == 'entries':
        print('\n'.join(zipfile.ZipFile(sys.argv[2]).namelist()))
    elif sys.argv[1] == 'parts':
        parts(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == 'check':
        check(sys.argv[2], int(sys.argv[3], 0), int(sys.argv[4]) if len(sys.argv) > 4 else None)
    else:
        variants(sys.argv[2], int(sys.argv[3], 0), sys.argv[4])
