#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/.

An input is a series of writes, each announced by one byte whose low six
bits plus one give its length (see tests/Server/Ftp/FtpSessionDriver.h).
"""
import os
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def records(data, size=64):
    out = bytearray()
    for start in range(0, len(data), size):
        piece = data[start:start + size]
        out.append(len(piece) - 1)
        out += piece
    return bytes(out)


COMMAND_SEEDS = {
    "lines": b"NOOP\r\nSYST\r\nFEAT\r\nPWD\r\nTYPE I\r\nTYPE A\r\nSTRU F\r\nMODE S\r\n",
    "bare_lf": b"NOOP\nCWD folder\nCDUP\nPWD\n",
    "lone_cr": b"NO\rOP\r\nSTAT\r\r\nHELP SITE\r",
    "ports": b"PORT 127,0,0,1,200,10\r\nEPRT |1|127.0.0.1|5000|\r\nEPRT |2|::1|5000|\r\nPASV\r\nEPSV\r\nEPSV 2\r\nEPSV ALL\r\n",
    "rest": b"REST 0\r\nREST 18446744073709551615\r\nREST -1\r\nREST 12x\r\nTYPE I\r\nSIZE a.txt\r\nMDTM a.txt\r\n",
    "mlst": b"MLST a.txt\r\nMLST folder\r\nOPTS MLST type;size;modify;\r\nMLST\r\nOPTS MLST\r\nMLST ../../etc\r\n",
    "site": b"SITE HELP\r\nSITE ZONE\r\nSITE CHMOD 644 a.txt\r\nSITE UTIME 20200101000000 a.txt\r\nSITE UTIME a.txt 20200101000000 20200101000000 20200101000000 UTC\r\nSITE PSWD old new\r\n",
    "files": b"RNFR a.txt\r\nRNTO c.txt\r\nDELE c.txt\r\nMKD new\r\nRMD new\r\nXCRC b.bin\r\nHASH b.bin\r\nOPTS HASH SHA-256\r\nMFMT 20200101000000 b.bin\r\n",
    "modez": b"MODE Z\r\nOPTS MODE Z LEVEL 9\r\nLIST\r\nNLST\r\nMLSD\r\nRETR a.txt\r\n",
    "login": b"REIN\r\nUSER other\r\nPASS x\r\nOPTS UTF8 OFF\r\nCWD /folder\r\nLANG en\r\nCLNT test\r\nCSID Name=x;\r\n",
}


def write(folder, name, data):
    with open(os.path.join(HERE, "corpus", folder, name), "wb") as out:
        out.write(data)


for name, text in COMMAND_SEEDS.items():
    write("ftp_command_loop", name, records(text, 7))
    write("ftp_command_loop", name + "_whole", records(text))

PLAIN = b"alpha beta gamma " * 200
for level, limit in ((1, 0), (9, 1), (6, 2), (0, 3)):
    stream = zlib.compress(PLAIN, level)
    write("ftp_modez_upload", "stream_%d_%d" % (level, limit), bytes([limit]) + records(stream))
    write("ftp_modez_upload", "cut_%d_%d" % (level, limit), bytes([limit]) + records(stream[: len(stream) // 2], 5))
flush = zlib.compressobj(6)
partial = flush.compress(PLAIN) + flush.flush(zlib.Z_SYNC_FLUSH)
write("ftp_modez_upload", "sync_flush", bytes([0]) + records(partial, 13))
