#!/usr/bin/env python3
"""Writes the hostile inputs of the command-line tests into a folder: deeply
nested JSON, project archives whose entries lie about their sizes or use
compression methods the studio does not read. Each archive is a few kilobytes.

    hostile_inputs.py FOLDER
"""
import struct
import sys
import zlib
from pathlib import Path

MIB = 1 << 20
PROJECT = b'{"propGroups":[{"id":"g","ids":"1-18"}],"tracks":[{"type":"led","groupId":"g","clips":[]}]}'


def entry_records(name, payload, method, crc, declared_size, declared_compressed, offset):
    """Local header + data, and the central directory record, of one entry."""
    name = name.encode()
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0x0800, method, 0, 0, crc,
                        declared_compressed, declared_size, len(name), 0) + name + payload
    central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0x0800, method, 0, 0, crc,
                          declared_compressed, declared_size, len(name), 0, 0, 0, 0, 0,
                          offset) + name
    return local, central


def archive(entries):
    """entries: (name, payload, method, crc, declared size, declared compressed size or None)."""
    body, directory = b'', b''
    for name, payload, method, crc, size, compressed in entries:
        local, central = entry_records(name, payload, method, crc, size,
                                       len(payload) if compressed is None else compressed,
                                       len(body))
        body += local
        directory += central
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(directory),
                      len(body), 0)
    return body + directory + end


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def project_entry(data=PROJECT):
    return ('project.json', deflate(data), 8, zlib.crc32(data), len(data), None)


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    (out / 'deep.json').write_bytes(b'[' * 40000)
    (out / 'deep-object.json').write_bytes(b'{"a":' * 40000)
    deep = b'[' * 100000 + b']' * 100000
    (out / 'deep.glw').write_bytes(archive([project_entry(deep)]))

    # 99 audio entries of 200 MiB each, deflated from a few bytes, their
    # compressed sizes claiming far more than the archive holds.
    junk = deflate(b'\0' * 64)
    lying = [(f'audio/a{i}.mp3', junk, 8, 0, 200 * MIB, 0x7fff0000) for i in range(99)]
    (out / 'lying-sizes.glw').write_bytes(archive([project_entry()] + lying))
    # The same declared sizes in entries of other methods (12 bzip2, 97 WavPack).
    for method, name in ((12, 'bzip2'), (97, 'unknown-method')):
        entries = [(f'audio/a{i}.mp3', b'BZh9' + b'\0' * 60, method, 0, 200 * MIB, None)
                   for i in range(5)]
        (out / f'{name}.glw').write_bytes(archive([project_entry()] + entries))
    # A well-formed archive with 150 MiB of honest audio (zeros, so it stays
    # small): compiling it must not read the audio.
    zeros = b'\0' * (150 * MIB)
    audio = ('audio/big.wav', deflate(zeros), 8, zlib.crc32(zeros), len(zeros), None)
    (out / 'big-audio.glw').write_bytes(archive([project_entry(), audio]))


if __name__ == '__main__':
    main(sys.argv[1])
