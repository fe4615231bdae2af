#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Two screens of UTF-8 text with colour sequences, cell by cell: a glyph
# and its colours each. A space's foreground is not seen, so it is not
# compared; the background always is.
#   ansicells.py EXPECTED ACTUAL [ROWS]
# Prints each differing cell (at most 20) and exits 1 where any differs.
import sys

# The 16 colours as psri's own palette draws them.
PALETTE = [
    (0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0),
    (0, 0, 170), (170, 0, 170), (0, 170, 170), (170, 170, 170),
    (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85),
    (85, 85, 255), (255, 85, 255), (85, 255, 255), (255, 255, 255),
]


def xterm256(n):
    if n < 16:
        return PALETTE[n]
    if n < 232:
        n -= 16
        level = [0, 95, 135, 175, 215, 255]
        return (level[n // 36], level[n // 6 % 6], level[n % 6])
    v = 8 + 10 * (n - 232)
    return (v, v, v)


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None  # None: the terminal's default
        self.bg = None
        self.bold = False
        self.fgindex = None  # a 16-colour index that bold brightens

    def colour(self, fields, i):
        """An extended colour at fields[i] (5;n or 2;r;g;b): the colour and
        how many fields it took."""
        if i < len(fields) and fields[i] == [5] and i + 1 < len(fields):
            return xterm256(fields[i + 1][0]), 2
        if i < len(fields) and fields[i] == [2] and i + 3 < len(fields):
            return tuple(f[0] for f in fields[i + 1:i + 4]), 4
        return None, 1

    def apply(self, params):
        # Fields split at ';', each a list of ':' sub-fields.
        fields = [[int(s or 0) for s in f.split(':')] for f in params.split(';')]
        i = 0
        while i < len(fields):
            f = fields[i]
            code = f[0]
            if code in (38, 48) and len(f) > 1:
                # The colon form: 38:2:r:g:b, 38:2::r:g:b or 38:5:n.
                sub = f[1:]
                if sub[0] == 5:
                    c = xterm256(sub[1])
                else:
                    rgb = sub[1:]
                    c = tuple(rgb[-3:])
                if code == 38:
                    self.fg, self.fgindex = c, None
                else:
                    self.bg = c
                i += 1
                continue
            if code in (38, 48):
                c, used = self.colour(fields, i + 1)
                if code == 38:
                    self.fg, self.fgindex = c, None
                else:
                    self.bg = c
                i += 1 + used
                continue
            if code == 0:
                self.reset()
            elif code == 1:
                self.bold = True
            elif code == 22:
                self.bold = False
            elif 30 <= code <= 37:
                self.fgindex = code - 30
                self.fg = None
            elif code == 39:
                self.fg, self.fgindex = None, None
            elif 40 <= code <= 47:
                self.bg = PALETTE[code - 40]
            elif code == 49:
                self.bg = None
            elif 90 <= code <= 97:
                self.fg, self.fgindex = PALETTE[code - 90 + 8], None
            elif 100 <= code <= 107:
                self.bg = PALETTE[code - 100 + 8]
            i += 1

    def foreground(self):
        if self.fgindex is not None:
            return PALETTE[self.fgindex + (8 if self.bold else 0)]
        return self.fg


def cells(text):
    rows = []
    for line in text.split('\n'):
        pen = Pen()
        row = []
        i = 0
        while i < len(line):
            ch = line[i]
            if ch == '\x1b' and i + 1 < len(line) and line[i + 1] == '[':
                j = i + 2
                while j < len(line) and not ('@' <= line[j] <= '~'):
                    j += 1
                if j < len(line) and line[j] == 'm':
                    pen.apply(line[i + 2:j])
                i = j + 1
                continue
            if ch == '\r':
                i += 1
                continue
            row.append((ch, pen.foreground(), pen.bg))
            i += 1
        rows.append(row)
    return rows


def main():
    expected = cells(open(sys.argv[1], encoding='utf-8').read())
    actual = cells(open(sys.argv[2], encoding='utf-8').read())
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    differ = 0
    for y in range(limit):
        e = expected[y] if y < len(expected) else []
        a = actual[y] if y < len(actual) else []
        for x in range(80):
            ec = e[x] if x < len(e) else None
            ac = a[x] if x < len(a) else None
            same = ec is not None and ac is not None and ec[0] == ac[0] and ec[2] == ac[2] \
                and (ec[0] == ' ' or ec[1] == ac[1])
            if not same:
                differ += 1
                if differ <= 20:
                    print(f'row {y + 1} column {x + 1}: expected {ec}, shown {ac}')
    if differ:
        print(f'{differ} cells differ')
        sys.exit(1)


if __name__ == '__main__':
    main()
