#!/usr/bin/env python3
"""Cuts the system part out of an Access 2003 (Jet 4) database, for `tomeferry-publish build`.

An Access database that Access itself made holds, in its first pages, the system tables
(MSysObjects, MSysACEs, MSysQueries, MSysRelationships and those Access 2007 adds), the
database's properties and the page-0 header. `build` writes the table 书库 after them. This
takes the pages before 书库's own definition page from such a database (one whose 书库 was
added last, so that its definition page follows every system page), and empties the one
other table in it, "Table" (two rows of sample letters): its rows are cleared as Access clears
a deleted row's place, its definition says 0 rows.

  make_template.py ACCESS-2003.mdb catalogue_template.bin
"""
import struct
import sys

PAGE = 4096


def main():
    source, target = sys.argv[1], sys.argv[2]
    data = bytearray(open(source, "rb").read())
    pages = [data[i:i + PAGE] for i in range(0, len(data), PAGE)]
    # 书库's definition page: the first definition page at or after which only 书库 lives.
    first = 58
    assert pages[first][0] == 0x02, "no table definition at page %d" % first
    template = pages[:first]
    # "Table" (definition page 23): no rows, its one data page (31) empty.
    table_def = template[23]
    struct.pack_into("<I", table_def, 16, 0)
    page = template[31]
    assert page[0] == 0x01 and struct.unpack_from("<I", page, 4)[0] == 23
    page[12:PAGE] = bytes(PAGE - 12)
    struct.pack_into("<H", page, 2, PAGE - 14)
    # 书库's row in MSysObjects (page 14, the row at 1503): its Id is the definition page, its
    # DateCreate and DateUpdate are the times the writer puts in (catalogue_template.h).
    row = template[14][1503:]
    assert struct.unpack_from("<i", row, 2)[0] == first
    assert "书库".encode("utf-16le") in row[:67]
    open(target, "wb").write(b"".join(bytes(p) for p in template))


if __name__ == "__main__":
    main()
