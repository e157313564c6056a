"""Minimal indexed-PNG writer and reader (zlib only), for the art generator."""
import struct
import zlib


def _chunk(kind, data):
    c = struct.pack(">I", len(data)) + kind + data
    return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, width, height, pixels, palette, texts=()):
    """pixels: bytes/bytearray of width*height indices; palette: list of (r, g, b) 8-bit."""
    assert len(pixels) == width * height, (path, len(pixels), width, height)
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw += pixels[y * width:(y + 1) * width]
    plte = bytearray()
    for i in range(256):
        r, g, b = palette[i] if i < len(palette) else (0, 0, 0)
        plte += bytes((r, g, b))
    out = b"\x89PNG\r\n\x1a\n"
    out += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
    out += _chunk(b"PLTE", bytes(plte))
    for key, text in texts:
        out += _chunk(b"tEXt", key.encode("latin-1") + b"\0" + text.encode("latin-1"))
    out += _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    out += _chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)
