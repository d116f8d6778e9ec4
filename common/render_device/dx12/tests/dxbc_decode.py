"""Reads a DXBC container back with struct alone, as a second reader of what
the tests' shader assembler writes.

decode(data) checks the header (magic, version 1, the total size, chunk
offsets and sizes inside the container) and returns a dict: 'chunks', the
four-character codes in order; 'ISGN' and 'OSGN', the signature elements as
tuples (semantic, index, system value, component type, register, mask, used
mask); 'listing', the program chunk's declarations and instructions as text,
one per line, in the assembler's syntax. Anything malformed raises ValueError.
Run as a script, it prints that dict as JSON for the file named on the
command line.
"""
import json
import struct
import sys

OPCODES = {
    0: 'add', 17: 'dp4', 50: 'mad', 54: 'mov', 56: 'mul', 62: 'ret', 69: 'sample', 86: 'utof',
    88: 'dcl_resource', 89: 'dcl_constantbuffer', 90: 'dcl_sampler', 95: 'dcl_input',
    96: 'dcl_input_sgv', 98: 'dcl_input_ps', 101: 'dcl_output', 103: 'dcl_output_siv',
    104: 'dcl_temps', 155: 'dcl_thread_group', 156: 'dcl_uav_typed', 164: 'store_uav_typed',
}
REGISTERS = {0: 'r', 1: 'v', 2: 'o', 6: 's', 7: 't', 8: 'cb', 30: 'u'}
SYSTEM_VALUES = {0: 'undefined', 1: 'position', 6: 'vertex_id', 8: 'instance_id'}
INTERPOLATION = {1: 'constant', 2: 'linear', 4: 'linear noperspective'}
RETURN_TYPES = {1: 'unorm', 2: 'snorm', 3: 'sint', 4: 'uint', 5: 'float'}
XYZW = 'xyzw'


def u32(data, at):
    if at < 0 or at + 4 > len(data):
        raise ValueError('read past the end at %d' % at)
    return struct.unpack_from('<I', data, at)[0]


def signature(chunk):
    count, table = struct.unpack_from('<II', chunk, 0)
    elements = []
    for i in range(count):
        at = table + 24 * i
        if at + 24 > len(chunk):
            raise ValueError('signature element %d past the chunk' % i)
        name_at, index, sysval, ctype, reg, mask, used = struct.unpack_from('<IIIIIBB', chunk, at)
        end = chunk.find(b'\0', name_at)
        if name_at >= len(chunk) or end < 0:
            raise ValueError('signature name %d outside the chunk' % i)
        elements.append((chunk[name_at:end].decode('ascii'), index, sysval, ctype, reg, mask, used))
    return elements


class Program:
    def __init__(self, tokens):
        self.tokens = tokens
        self.at = 0

    def next(self):
        if self.at >= len(self.tokens):
            raise ValueError('program ends inside an instruction')
        value = self.tokens[self.at]
        self.at += 1
        return value

    def operand(self):
        token = self.next()
        if token & 0x80000000:
            raise ValueError('extended operands are not written')
        components = token & 3
        selection = (token >> 2) & 3
        kind = (token >> 12) & 0xFF
        dimension = (token >> 20) & 3
        if (token >> 22) & 0x1FF:
            raise ValueError('only immediate indices are written')
        if kind == 4:  # immediate values, as floats
            count = 1 if components == 1 else 4
            values = [struct.unpack('<f', struct.pack('<I', self.next()))[0] for _ in range(count)]
            return 'l(%s)' % ', '.join('%.6f' % v for v in values)
        indices = [self.next() for _ in range(dimension)]
        if kind == 32:
            name = 'vThreadID'
        elif kind == 8 and dimension == 2:
            name = 'cb%d[%d]' % tuple(indices)
        elif kind in REGISTERS and dimension == 1:
            name = '%s%d' % (REGISTERS[kind], indices[0])
        else:
            raise ValueError('operand type %d with %d indices' % (kind, dimension))
        if components == 0:
            return name
        if components != 2:
            raise ValueError('operand with component count %d' % components)
        bits = (token >> 4) & 0xFF
        if selection == 0:
            return name + '.' + ''.join(c for i, c in enumerate(XYZW) if bits & (1 << i))
        if selection == 1:
            return name + '.' + ''.join(XYZW[(bits >> (2 * i)) & 3] for i in range(4))
        raise ValueError('component selection %d' % selection)

    def instruction(self):
        start = self.at
        token = self.next()
        opcode = token & 0x7FF
        controls = (token >> 11) & 0x1FFF
        length = (token >> 24) & 0x7F
        if token & 0x80000000 or length == 0:
            raise ValueError('extended or empty instruction at token %d' % start)
        if opcode not in OPCODES:
            raise ValueError('opcode %d at token %d' % (opcode, start))
        name = OPCODES[opcode]
        if name == 'dcl_temps':
            text = 'dcl_temps %d' % self.next()
        elif name == 'dcl_thread_group':
            text = 'dcl_thread_group %d, %d, %d' % (self.next(), self.next(), self.next())
        elif name == 'dcl_constantbuffer':
            token = self.next()
            slot, size = self.next(), self.next()
            if (token >> 12) & 0xFF != 8 or controls & 1:
                raise ValueError('constant buffer declaration')
            text = 'dcl_constantbuffer cb%d[%d], immediateIndexed' % (slot, size)
        elif name in ('dcl_resource', 'dcl_uav_typed'):
            if controls & 0x1F != 3:
                raise ValueError('resource dimension %d' % (controls & 0x1F))
            slot = self.operand()
            returns = self.next()
            types = ','.join(RETURN_TYPES[(returns >> (4 * i)) & 0xF] for i in range(4))
            text = '%s_texture2d (%s) %s' % (name, types, slot)
        elif name == 'dcl_sampler':
            text = 'dcl_sampler %s, %s' % (self.operand(), 'mode_default' if controls == 0 else 'mode_%d' % controls)
        elif name == 'dcl_input_ps':
            text = 'dcl_input_ps %s %s' % (INTERPOLATION[controls & 0xF], self.operand())
        elif name in ('dcl_input_sgv', 'dcl_output_siv'):
            reg = self.operand()
            text = '%s %s, %s' % (name, reg, SYSTEM_VALUES[self.next()])
        else:
            operands = []
            while self.at < start + length:
                operands.append(self.operand())
            text = name + (' ' + ', '.join(operands) if operands else '')
        if self.at != start + length:
            raise ValueError('%s: length %d, read %d tokens' % (name, length, self.at - start))
        return text


def program_listing(chunk):
    if len(chunk) % 4:
        raise ValueError('program chunk of %d bytes' % len(chunk))
    tokens = list(struct.unpack('<%dI' % (len(chunk) // 4), chunk))
    version, length = tokens[0], tokens[1]
    if length != len(tokens):
        raise ValueError('program length %d of %d tokens' % (length, len(tokens)))
    stage = {0: 'ps', 1: 'vs', 5: 'cs'}[version >> 16]
    lines = ['%s_%d_%d' % (stage, (version >> 4) & 0xF, version & 0xF)]
    program = Program(tokens)
    program.at = 2
    while program.at < len(tokens):
        lines.append(program.instruction())
    return lines


def decode(data):
    if data[:4] != b'DXBC':
        raise ValueError('no DXBC magic')
    version, total, count = struct.unpack_from('<III', data, 20)
    if version != 1 or total != len(data):
        raise ValueError('version %d, total size %d of %d bytes' % (version, total, len(data)))
    result = {'chunks': []}
    for i in range(count):
        at = u32(data, 32 + 4 * i)
        code = data[at:at + 4].decode('ascii')
        size = u32(data, at + 4)
        if at + 8 + size > len(data):
            raise ValueError('chunk %s past the end' % code)
        chunk = data[at + 8:at + 8 + size]
        result['chunks'].append(code)
        if code in ('ISGN', 'OSGN'):
            result[code] = signature(chunk)
        elif code in ('SHDR', 'SHEX'):
            result['listing'] = program_listing(chunk)
    return result


if __name__ == '__main__':
    with open(sys.argv[1], 'rb') as f:
        print(json.dumps(decode(f.read())))
