#!/usr/bin/env python3
"""Draws the plug-in's six built-in textures and the example backgrounds.

The plug-in preloads DATA/TEXTURES/TGA/{WarehouseHoleOverlay,Smoke,
RainParticle,gradient,gradient2,Dust}.tga from the game folder; the examples
ship them next to their scenes. Everything here is computed, so running the
generator again gives the same bytes:

    python3 tools/make_textures.py [examples]

Textures are 32-bit uncompressed TGA with alpha (top-left origin); the
backgrounds are PNG. Only the standard library is used.
"""

import math
import os
import struct
import sys
import zlib


def clamp(v, lo=0, hi=255):
    return max(lo, min(hi, int(round(v))))


def smoothstep(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


class Noise:
    """Value noise on a wrapping lattice, from a fixed seed (our own LCG)."""

    def __init__(self, size, seed):
        self.size = size
        state = seed
        self.values = []
        for _ in range(size * size):
            state = (state * 214013 + 2531011) & 0xFFFFFFFF
            self.values.append(((state >> 16) & 0x7FFF) / 32767.0)

    def lattice(self, x, y):
        return self.values[(y % self.size) * self.size + (x % self.size)]

    def at(self, x, y):
        x0, y0 = math.floor(x), math.floor(y)
        fx, fy = x - x0, y - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = self.lattice(x0, y0) * (1 - fx) + self.lattice(x0 + 1, y0) * fx
        b = self.lattice(x0, y0 + 1) * (1 - fx) + self.lattice(x0 + 1, y0 + 1) * fx
        return a * (1 - fy) + b * fy

    def fractal(self, x, y, octaves=4):
        total, amplitude, norm = 0.0, 1.0, 0.0
        for _ in range(octaves):
            total += self.at(x, y) * amplitude
            norm += amplitude
            x, y, amplitude = x * 2, y * 2, amplitude * 0.5
        return total / norm


def hash01(x, y, seed=0):
    """A well-mixed number in [0, 1) for an integer point."""
    h = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFFFF) / float(1 << 24)


def write_tga(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), rows from the top."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    body = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            body += bytes((clamp(b), clamp(g), clamp(r), clamp(a)))
    with open(path, "wb") as f:
        f.write(header + bytes(body))


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b); an opaque 24-bit PNG."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(clamp(c) for c in pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# --- the six built-in textures -------------------------------------------

def smoke(size=64):
    noise = Noise(8, 7)
    c = (size - 1) / 2.0

    def pixel(x, y):
        d = math.hypot(x - c, y - c) / c
        n = noise.fractal(x / size * 4, y / size * 4)
        a = (1 - smoothstep(0.25, 1.0, d + (n - 0.5) * 0.5)) * (0.55 + 0.45 * n)
        grey = 200 + 55 * n
        return grey, grey, grey, 255 * a
    return pixel


def rain_streak(size=64):
    c = (size - 1) / 2.0

    def pixel(x, y):
        across = max(0.0, 1 - abs(x - c) / 1.6)
        along = math.sin(math.pi * (y + 0.5) / size) ** 0.7 * (0.35 + 0.65 * (y + 0.5) / size)
        return 200, 215, 255, 255 * across * along
    return pixel


def dust(size=64):
    c = (size - 1) / 2.0

    def pixel(x, y):
        d = math.hypot(x - c, y - c)
        a = math.exp(-(d * d) / (2 * 5.0 ** 2))
        return 255, 240, 210, 255 * a
    return pixel


def linear_gradient(size=128):
    def pixel(x, y):
        t = (y + 0.5) / size
        return 255, 255, 255, 255 * t
    return pixel


def radial_gradient(size=128):
    c = (size - 1) / 2.0

    def pixel(x, y):
        d = min(1.0, math.hypot(x - c, y - c) / c)
        return 255, 255, 255, 255 * (1 - d)
    return pixel


def hole_overlay(size=128):
    noise = Noise(8, 31)
    c = (size - 1) / 2.0

    def pixel(x, y):
        d = math.hypot(x - c, y - c) / c
        ragged = d + (noise.fractal(x / size * 3, y / size * 3) - 0.5) * 0.35
        a = smoothstep(0.45, 0.7, ragged)
        shade = 20 + 25 * noise.fractal(x / size * 6 + 9, y / size * 6)
        return shade, shade * 0.9, shade * 0.8, 255 * a
    return pixel


TEXTURES = [
    ("WarehouseHoleOverlay.tga", 128, hole_overlay),
    ("Smoke.tga", 64, smoke),
    ("RainParticle.tga", 64, rain_streak),
    ("gradient.tga", 128, linear_gradient),
    ("gradient2.tga", 128, radial_gradient),
    ("Dust.tga", 64, dust),
]


# --- example backgrounds --------------------------------------------------

def campfire_night(width=640, height=400):
    """A clearing at night: sky, a line of trees, the ground, a ring of stones."""
    noise = Noise(16, 3)
    horizon = height * 0.62

    def pixel(x, y):
        if y < horizon:
            t = y / horizon
            r, g, b = 8 + 14 * t, 10 + 18 * t, 30 + 30 * t
            if hash01(x, y, 1) > 0.9985:
                r = g = b = 220
            tree = horizon - 70 - 60 * noise.fractal(x / 90.0, 0.5, 3)
            if y > tree:
                r, g, b = 6, 14, 10
            return r, g, b
        t = (y - horizon) / (height - horizon)
        n = noise.fractal(x / 40.0, y / 40.0, 3)
        r, g, b = 28 + 20 * n + 20 * t, 22 + 14 * n + 10 * t, 14 + 8 * n
        fx, fy = width / 2.0, height * 0.84
        glow = math.exp(-((x - fx) ** 2 / 9000.0 + (y - fy) ** 2 / 2500.0))
        r, g, b = r + 90 * glow, g + 45 * glow, b + 10 * glow
        ring = math.hypot((x - fx) / 1.0, (y - fy) * 2.6)
        if 52 < ring < 70 and noise.lattice(int(math.atan2(y - fy, x - fx) * 6) + 40, 2) > 0.2:
            r, g, b = 70 + 40 * glow, 66 + 30 * glow, 62
        return r, g, b
    return pixel


def warehouse_street(width=1280, height=400):
    """A wide street of warehouses for the scrolling rain scene."""
    noise = Noise(16, 11)
    street = height * 0.78

    def pixel(x, y):
        if y >= street:
            n = noise.fractal(x / 30.0, y / 12.0, 3)
            wet = 0.5 + 0.5 * math.sin(x / 37.0)
            return 30 + 18 * n, 32 + 18 * n, 40 + 22 * n + 15 * wet
        block = x // 160
        roof = 120 + 90 * noise.lattice(block, 5)
        if y < roof:
            t = y / street
            return 18 + 20 * t, 22 + 22 * t, 34 + 26 * t
        shade = 45 + 25 * noise.lattice(block, 9)
        bx, by = x % 160, y - roof
        r, g, b = shade + 12, shade, shade - 8
        if 20 <= bx < 140 and by > 30 and (bx - 20) % 40 < 26 and by % 70 < 34:
            lit = noise.lattice(block * 4 + (bx - 20) // 40, int(by // 70)) > 0.55
            r, g, b = (190, 160, 90) if lit else (20, 24, 32)
        if bx < 3:
            r, g, b = r * 0.6, g * 0.6, b * 0.6
        return r, g, b
    return pixel


def gem_sheet(width=128, height=32):
    """Four 32x32 frames of a turning gem, side by side, for the sprite sheet example."""
    def pixel(x, y):
        frame, fx, fy = x // 32, x % 32 - 15.5, y - 15.5
        d = abs(fx) + abs(fy)
        if d > 14:
            return 0, 0, 0, 0
        angle = frame * math.pi / 2
        hx, hy = 6 * math.cos(angle), 6 * math.sin(angle)
        light = max(0.0, 1 - math.hypot(fx - hx, fy - hy) / 9)
        edge = 1 - smoothstep(12.5, 14, d)
        return 60 + 195 * light, 120 + 135 * light, 230, 255 * edge
    return pixel


BACKGROUNDS = [
    ("campfire_night.png", 640, 400, campfire_night),
    ("warehouse_street.png", 1280, 400, warehouse_street),
]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    textures = os.path.join(root, "DATA", "TEXTURES", "TGA")
    os.makedirs(textures, exist_ok=True)
    for name, size, make in TEXTURES:
        write_tga(os.path.join(textures, name), size, size, make(size))
    write_tga(os.path.join(root, "gem_sheet.tga"), 128, 32, gem_sheet())
    for name, width, height, make in BACKGROUNDS:
        write_png(os.path.join(root, name), width, height, make(width, height))
    print("wrote %d textures to %s and %d backgrounds to %s" % (len(TEXTURES), textures, len(BACKGROUNDS), root))


if __name__ == "__main__":
    main()
