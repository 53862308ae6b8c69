#!/usr/bin/env python3
"""Reference implementation of the enciphered container, independent of the
C++ code, used to make the golden files of the cipher tests and to read
containers that the C++ code wrote.

  make_golden.py                  write the golden files next to this script
  make_golden.py --decrypt FILE [--key HEX] [--base64]
                                  print the plain bytes of a container; the
                                  exit status is the error code (0 success,
                                  1 no key, 2 not a container, 3 integrity)

Container: 0x09, '0' + flags (bit 0 compressed, bit 1 CRC-16, bit 2 SHA-1),
then the block [random byte][checksum or digest][payload] enciphered with
c[i] = p[i] ^ k[i % 8] ^ c[i - 1], c[-1] = 0, k = the 64-bit key's bytes,
least significant first. The payload is the data or its Qt compressed form
(4-byte big-endian length, then a zlib stream).
"""

import base64
import hashlib
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
VERSION = 0x09
FLAG_COMPRESSED, FLAG_CHECKSUM, FLAG_HASH = 0x01, 0x02, 0x04


def key_bytes(key):
    low, high = key & 0xFFFFFFFF, key >> 32
    return struct.pack('<II', low, high)


def crc16_iso3309(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc ^ 0xFFFF


def qt_compress(data):
    if not data:
        return b'\0\0\0\0'
    return struct.pack('>I', len(data)) + zlib.compress(data, 9)


def qt_uncompress(payload):
    if len(payload) < 4:
        raise ValueError('compressed payload too short')
    (length,) = struct.unpack('>I', payload[:4])
    if length == 0 and len(payload) == 4:
        return b''
    plain = zlib.decompress(payload[4:])
    if len(plain) != length:
        raise ValueError('length mismatch')
    return plain


def chain(block, key, encipher):
    k = key_bytes(key)
    out = bytearray(len(block))
    prev = 0
    for i, b in enumerate(block):
        o = b ^ k[i % 8] ^ prev
        out[i] = o
        prev = o if encipher else b
    return bytes(out)


def encrypt(data, key, compression, integrity, random_byte):
    """compression: 0 automatic, 1 always, 2 never; integrity: 0, 1 CRC, 2 SHA-1."""
    flags = 0
    payload = data
    if compression in (0, 1):
        packed = qt_compress(data)
        if compression == 1 or len(packed) < len(data):
            payload = packed
            flags |= FLAG_COMPRESSED
    check = b''
    if integrity == 1:
        flags |= FLAG_CHECKSUM
        check = struct.pack('>H', crc16_iso3309(payload))
    elif integrity == 2:
        flags |= FLAG_HASH
        check = hashlib.sha1(payload).digest()
    block = bytes([random_byte]) + check + payload
    return bytes([VERSION, ord('0') + flags]) + chain(block, key, True)


def decrypt(container, key):
    """Returns (error code, plain bytes)."""
    if len(container) < 3 or container[0] != VERSION:
        return 2, b''
    flags = container[1] - ord('0')
    block = chain(container[2:], key, False)[1:]
    if flags & FLAG_CHECKSUM:
        if len(block) < 2 or struct.unpack('>H', block[:2])[0] != crc16_iso3309(block[2:]):
            return 3, b''
        block = block[2:]
    elif flags & FLAG_HASH:
        if len(block) < 20 or block[:20] != hashlib.sha1(block[20:]).digest():
            return 3, b''
        block = block[20:]
    if flags & FLAG_COMPRESSED:
        try:
            block = qt_uncompress(block)
        except (ValueError, zlib.error):
            return 3, b''
    return 0, block


def read_key():
    with open(os.path.join(HERE, 'key.txt'), encoding='ascii') as f:
        return int(f.read().strip(), 16)


def read(name):
    with open(os.path.join(HERE, name), 'rb') as f:
        return f.read()


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def make_golden():
    key = read_key()
    # Document form: always compressed, SHA-1 digest.
    write('golden_document.bin', encrypt(read('plain_document.xml'), key, 1, 2, 0xA7))
    # Automatic compression of a short text keeps it plain; CRC-16 checksum.
    write('golden_checksum.bin', encrypt(read('plain_short.txt'), key, 0, 1, 0x3C))
    # A stored password: Base64 text of the container.
    password = read('plain_password.txt').rstrip(b'\n')
    write('golden_password.txt',
          base64.b64encode(encrypt(password, key, 0, 1, 0x5E)) + b'\n')
    # Empty input in the document form: 27 bytes.
    write('golden_empty.bin', encrypt(b'', key, 1, 2, 0x00))


def main(argv):
    if not argv:
        make_golden()
        return 0
    if argv[0] != '--decrypt' or len(argv) < 2:
        sys.stderr.write(__doc__)
        return 64
    path = argv[1]
    key = read_key()
    as_base64 = False
    rest = argv[2:]
    while rest:
        if rest[0] == '--key' and len(rest) > 1:
            key = int(rest[1], 16)
            rest = rest[2:]
        elif rest[0] == '--base64':
            as_base64 = True
            rest = rest[1:]
        else:
            sys.stderr.write(__doc__)
            return 64
    with open(path, 'rb') as f:
        container = f.read()
    if as_base64:
        container = base64.b64decode(container)
    code, plain = decrypt(container, key)
    sys.stdout.buffer.write(plain)
    return code


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
