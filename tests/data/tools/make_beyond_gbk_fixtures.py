#!/usr/bin/env python3
"""Writes the two catalogues whose texts GBK cannot hold (see ../README.md).

    tools/make_beyond_gbk_fixtures.py CATALOGUE_MAKER

CATALOGUE_MAKER is the Jackcess tool (make-catalogue). catalogue-beyond-gbk.mdb is written by it
from catalogue-beyond-gbk.tsv; then the full-width Ｘ of row 7's title becomes a lone high
surrogate (no writer makes one, Access keeps what it is given), and row 8's title is
overwritten with a compressed text of 508 characters that GB18030 writes in four bytes each. catalogue-jet3-cp936.mdb is
catalogue-jet3.mdb with row 2's `A` overwritten in place, same length, with code page 936 bytes
that glibc's GBK refuses: 书 0x80 (the euro sign) AA A1 (the first user-defined character) "bc".
"""
import os
import subprocess
import sys

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def patch_once(path, old, new):
    data = bytearray(open(path, 'rb').read())
    at = data.find(old)
    if at < 0 or data.find(old, at + 1) >= 0:
        sys.exit(f'{path}: {old.hex()} not found exactly once')
    data[at:at + len(old)] = new
    open(path, 'wb').write(data)


jet4 = os.path.join(here, 'catalogue-beyond-gbk.mdb')
subprocess.run([sys.argv[1], 'from-tsv', os.path.join(here, 'catalogue-beyond-gbk.tsv'), jet4], check=True)
patch_once(jet4, '孤帆Ｘ'.encode('utf-16-le'), '孤帆'.encode('utf-16-le') + b'\x3d\xd8')
# Jackcess stores no text compressed: row 8's 255 × © becomes the compressed form of 508 ×
# ©, one byte each after the mark, filling the same 510 bytes.
patch_once(jet4, ('©' * 255).encode('utf-16-le'), b'\xff\xfe' + b'\xa9' * 508)

jet3 = os.path.join(here, 'catalogue-jet3-cp936.mdb')
with open(os.path.join(here, 'catalogue-jet3.mdb'), 'rb') as src, open(jet3, 'wb') as dst:
    dst.write(src.read())
patch_once(jet3, bytes.fromhex('cae9bfe2616263'), bytes.fromhex('cae980aaa16263'))
