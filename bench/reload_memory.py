#!/usr/bin/env python3
"""How much memory agsfx holds over many saves of a scene, in run --watch or play.

    python3 bench/reload_memory.py [--saves N] [--exe PATH] watch|play

starts `PATH run scene.lua --watch` (or `PATH play scene.lua`) on a small scene
in a scratch folder, saves the scene N times (200 by default), each time once
the new start has played, and prints the resident memory (VmRSS) of agsfx and
of every process it started, summed, after the 1st, 5th, 10th, 25th, 50th,
100th, 150th and 200th saves. PATH is build/agsfx by default; a PATH ending in
.exe runs under Wine, in the prefix the Wine tests make (build/wine/prefix, or
prefix64 for build-win64/), on the display they share (build/wine/display),
or those of WINEPREFIX and DISPLAY when set. Play needs that display, and so
does Wine's Direct3D. Start them with

    sh tests/wine/display.sh start build/wine /usr/lib/wine/wine64

Wine's processes are no children of one another to Linux, so agsfx's own are
found by a variable only they have in their environment. Only the standard
library is used.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MARKS = (1, 5, 10, 25, 50, 100, 150, 200)


def scene(version):
    """A 64x48 scene of three frames with a sprite, saying its version in its last frame."""
    return ("scene = { size = {64, 48}, fps = 40, frames = 3 }\n"
            "local sprite\n"
            "function game_start() VELT_GRAPHICS_Initialise(64, 48) end\n"
            "function repeatedly_execute()\n"
            "  if host.frame == 1 then\n"
            "    sprite = VELT_SPRITE_Create()\n"
            "    VELT_SPRITE_SetTexture(sprite, VELT_TEXTURE_Load('tex.tga'))\n"
            "    VELT_SPRITE_SetPosition(sprite, 4.0, 4.0)\n"
            "    VELT_SPRITE_SetWidth(sprite, %d.0)\n"
            "    VELT_SPRITE_SetHeight(sprite, 30.0)\n"
            "  end\n"
            "  if sprite then VELT_SPRITE_AddToDrawList(sprite) end\n"
            "  if host.frame == 2 then print('version %d') end\n"
            "end\n") % (10 + version % 40, version)


def write_tga(path, argb):
    """4x4 pixels of one colour, 32-bit uncompressed, top-left origin."""
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 4, 4, 32, 8)
    with open(path, 'wb') as out:
        out.write(header + struct.pack('<I', argb) * 16)


def save(folder, version):
    """Writes the scene whole, as an editor's save does."""
    temporary = os.path.join(folder, 'scene.lua.tmp')
    with open(temporary, 'w') as out:
        out.write(scene(version))
    os.replace(temporary, os.path.join(folder, 'scene.lua'))


def memory(tag, program):
    """VmRSS in kB of the processes with `tag` in their environment running `program`, summed, and how many."""
    total, count = 0, 0
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/environ' % entry, 'rb') as f:
                if tag.encode() not in f.read().split(b'\0'):
                    continue
            with open('/proc/%s/cmdline' % entry, 'rb') as f:
                if program.encode() not in f.read():
                    continue  # Wine's own processes (its desktop) that started under us
            with open('/proc/%s/status' % entry) as f:
                for line in f:
                    if line.startswith('VmRSS:'):
                        total += int(line.split()[1])
                        count += 1
        except (OSError, ValueError):
            pass
    return total, count


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('command', choices=('watch', 'play'))
    parser.add_argument('--saves', type=int, default=200)
    parser.add_argument('--exe', default=os.path.join(ROOT, 'build', 'agsfx'))
    options = parser.parse_args()
    exe = os.path.abspath(options.exe)
    if not os.path.isfile(exe):
        sys.exit('reload_memory.py: %s is not there: build it first' % exe)

    tag = 'PGFX_RELOAD_MEMORY=%d' % os.getpid()
    environment = dict(os.environ)
    environment['PGFX_RELOAD_MEMORY'] = tag.split('=', 1)[1]
    command = [exe]
    if exe.endswith('.exe'):
        x64 = os.path.basename(os.path.dirname(exe)) == 'build-win64'
        wine_folder = os.path.join(ROOT, 'build', 'wine')
        environment.setdefault('WINEPREFIX', os.path.join(wine_folder, 'prefix64' if x64 else 'prefix'))
        if 'DISPLAY' not in environment and os.path.exists(os.path.join(wine_folder, 'display')):
            with open(os.path.join(wine_folder, 'display')) as f:
                environment['DISPLAY'] = ':' + f.read().strip()
        environment.update(WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree=;mshtml=', LP_NUM_THREADS='1')
        loader = 'wine'
        if x64:
            loader = '/usr/lib/wine/wine64'
            environment.update(WINELOADER=loader, WINEARCH='win64')
        command = [loader, exe]
    # Play's window and Wine's Direct3D need a display; agsfx's run --watch on Linux does not.
    if 'DISPLAY' not in environment and (options.command == 'play' or exe.endswith('.exe')):
        sys.exit('reload_memory.py: no DISPLAY: start one with sh tests/wine/display.sh start build/wine')

    folder = tempfile.mkdtemp(prefix='reload_memory_')
    shutil.copytree(os.path.join(ROOT, 'examples', 'DATA'), os.path.join(folder, 'DATA'))
    write_tga(os.path.join(folder, 'tex.tga'), 0xFFFF0000)
    save(folder, 0)
    arguments = ['run', 'scene.lua', '--watch', '--out', 'frames', '--quiet'] if options.command == 'watch' else [
        'play', 'scene.lua']
    process = subprocess.Popen(command + arguments, cwd=folder, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    printed = []
    for stream in (process.stdout, process.stderr):
        threading.Thread(target=lambda s=stream: printed.extend(s), daemon=True).start()

    def played(version):
        return ('version %d\n' % version) in printed

    def wait_for(condition, seconds=120):
        end = time.time() + seconds
        while time.time() < end and process.poll() is None:
            if condition():
                return True
            time.sleep(0.02)
        return False

    program = os.path.basename(exe)
    print('%s %s, %d saves' % (' '.join(os.path.basename(word) for word in command), ' '.join(arguments),
                               options.saves))
    status = 0
    if not wait_for(lambda: played(0)):
        print('the first start did not play:\n' + ''.join(printed[-5:]), file=sys.stderr)
        status = 1
    started = time.time()
    for version in range(1, options.saves + 1 if status == 0 else 0):
        waiting = sum(1 for line in printed if line.startswith('agsfx: waiting'))
        save(folder, version)
        # Played, and for run --watch its process gone and agsfx waiting again.
        if not wait_for(lambda: played(version) and (options.command == 'play' or waiting < sum(
                1 for line in printed if line.startswith('agsfx: waiting')))):
            print('save %d did not play:\n%s' % (version, ''.join(printed[-5:])), file=sys.stderr)
            status = 1
            break
        if version in MARKS or version == options.saves:
            time.sleep(0.2)
            kb, count = memory(tag, program)
            print('save %4d: %8d kB in %d process%s (%.0f s)' % (version, kb, count, '' if count == 1 else 'es',
                                                                time.time() - started), flush=True)
    process.send_signal(2)
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
    shutil.rmtree(folder, ignore_errors=True)
    return status


if __name__ == '__main__':
    sys.exit(main())
