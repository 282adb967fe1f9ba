#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Packs the portable download: every file under one folder, in the order given, each with the
same fixed time and attributes, so that one commit gives one archive, byte for byte. Text files
(NAME.txt) get Windows' CR LF line ends.

Usage: portable_zip.py ARCHIVE FOLDER EPOCH NAME=FILE...
"""
import os
import sys
import time
import zipfile


def main(archive, folder, epoch, *members):
    # A ZIP time is a local date without a zone, from 1980 on; this one is the build's, in UTC.
    stamp = time.gmtime(max(int(epoch), 315532800))[:6]
    with zipfile.ZipFile(archive + ".new", "w") as out:
        for member in members:
            name, source = member.split("=", 1)
            with open(source, "rb") as f:
                data = f.read()
            if name.endswith(".txt"):
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            info = zipfile.ZipInfo(folder + "/" + name, stamp)
            info.create_system = 0  # MS-DOS attributes, as Windows' own archives carry
            info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
            info.compress_type = zipfile.ZIP_DEFLATED
            out.writestr(info, data, compresslevel=9)
    # Complete before it takes the name, so a failed build leaves no half archive there.
    os.replace(archive + ".new", archive)


if __name__ == "__main__":
    main(*sys.argv[1:])
