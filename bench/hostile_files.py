#!/usr/bin/env python3
"""Writes small Gerber files that ask a reader for a great deal of time or
memory: the shapes of the hostile-shapes benchmark and the fixed files the
memory tests load.  The same arguments give the same bytes.

    hostile_files.py SHAPE N OUT      # one shape with N repetitions
    hostile_files.py --fixed DIR      # the fixed files, into DIR

Shapes (N is the count of the repeated command):
  definitions       N aperture definitions of one size, D codes 10 to 9999
                    in turn (past 9990 the codes are defined again)
  macros            N macros of distinct names, one circle each
  redefinitions     1000 apertures and 1000 macros, then N definitions
                    alternating between aperture D510 and macro M500
  polygon-flashes   N flashes of a 1000-vertex polygon aperture
  macro-primitives  one macro of N circle primitives, flashed once
  macro-polygons    N flashes of a macro of 100 polygons of 1000 vertices
  huge-circles      N full circles of a radius of 10,000 inches beside two
                    small flashes (a vector file's page as large, each
                    circle a long path to flatten)
  polarities        N flashes, the polarity changed before each (LPD, LPC)
  moires            N flashes of a macro moire of 10 rings
  divisions         N flashes of a macro whose arithmetic divides by zero
                    (1/0, 0/0) beside a circle that is finite
  polygon-line      (JSON Lines, for `build`) one polygon of N points
  json-numbers      (JSON Lines) N objects, every tenth with a number
                    beyond a double (1e999)

Fixed files:
  macro-polygons-30k.gbr    a macro of 100 polygons of 1000 vertices,
                            flashed 2000 times (200,000 polygons)
  macro-polygons-60k.gbr    the same flashed 4000 times
  polygon-flashes-650k.gbr  a 1000-vertex polygon aperture flashed 50,000 times
  macros-100k.gbr           100,000 distinct macros
  definitions-1m.gbr        a million aperture definitions
"""
import argparse
import os
import sys

HEADER = "%FSLAX26Y26*%\n%MOIN*%\n"


def definitions(n):
    out = [HEADER]
    for i in range(n):
        out.append("%%ADD%dC,0.5*%%\n" % (10 + i % 9990))
    out.append("D10*\nX0Y0D03*\nM02*\n")
    return out


def macros(n):
    out = [HEADER]
    for i in range(n):
        out.append("%%AMM%d*1,1,0.5,0,0*%%\n" % i)
    out.append("%ADD10M7*%\nG54D10*\nX0Y0D03*\nM02*\n")
    return out


def redefinitions(n):
    out = [HEADER]
    for i in range(1000):
        out.append("%%AMM%d*1,1,0.5,0,0*%%\n" % i)
    for i in range(1000):
        out.append("%%ADD%dC,0.5*%%\n" % (10 + i))
    for i in range(n):
        if i % 2:
            out.append("%AMM500*1,1,0.5,0,0*%\n")
        else:
            out.append("%ADD510C,0.5*%\n")
    out.append("D510*\nX0Y0D03*\nM02*\n")
    return out


def polygon_flashes(n):
    out = [HEADER, "%ADD10P,1X1000*%\nD10*\n"]
    for i in range(n):
        out.append("X%dY0D03*\n" % (i % 1000))
    out.append("M02*\n")
    return out


def macro_primitives(n):
    out = [HEADER, "%AMBIG*\n"]
    for i in range(n):
        out.append("1,1,0.01,%d,0*\n" % (i % 100))
    out.append("%\n%ADD10BIG*%\nG54D10*\nX0Y0D03*\nM02*\n")
    return out


def macro_polygons(flashes):
    out = [HEADER, "%AMPOLYS*\n"]
    for i in range(100):
        out.append("5,1,1000,%d,0,1,0*\n" % i)
    out.append("%\n%ADD10POLYS*%\nG54D10*\n")
    for i in range(flashes):
        out.append("X%dY0D03*\n" % (i % 1000))
    out.append("M02*\n")
    return out


def huge_circles(n):
    out = [HEADER, "%ADD10C,0.01*%\n%ADD11C,0.01*%\nD11*\nX0Y0D03*\nX10000Y10000D03*\nD10*\nG75*\n"]
    for i in range(n):
        out.append("X0Y0D02*\nG03X0Y0I%dJ0D01*\n" % (99999999 - i % 1000))
    out.append("M02*\n")
    return out


def polarities(n):
    out = [HEADER, "%ADD10C,0.01*%\nD10*\n"]
    for i in range(n):
        out.append("%%LP%s*%%\nX%dY%dD03*\n" % ("C" if i % 2 else "D", i % 1000, i // 1000 % 1000))
    out.append("M02*\n")
    return out


def moires(n):
    out = [HEADER, "%AMMOIRE*\n6,0,0,0.5,0.02,0.02,10,0.01,0.6,0*\n%\n%ADD10MOIRE*%\nG54D10*\n"]
    for i in range(n):
        out.append("X%dY%dD03*\n" % (i % 1000 * 10000, i // 1000 % 1000 * 10000))
    out.append("M02*\n")
    return out


def divisions(n):
    out = [HEADER, "%AMDIV*\n1,1,1/0,0,0*\n1,1,0/0,0,0*\n5,1,6,0,0,$1/0,0*\n1,1,0.1,0,0*\n%\n%ADD10DIV,1*%\nG54D10*\n"]
    for i in range(n):
        out.append("X%dY0D03*\n" % (i % 1000 * 10000))
    out.append("M02*\n")
    return out


def polygon_line(n):
    points = ",".join("[%d.5,%d.25]" % (i, i % 1000) for i in range(n))
    return ['{"drawing":{"background":0,"layers":["Layer1"]}}\n',
            '{"layer":0,"type":6,"points":[' + points + '],"pen":{"style":0,"width":[0,1],"colour":200},'
            '"brush":{"style":0,"colour":200}}\n']


def json_numbers(n):
    out = ['{"drawing":{"background":0,"layers":["Layer1"]}}\n']
    for i in range(n):
        radius = "1e999" if i % 10 == 9 else "0.01"
        out.append('{"layer":0,"type":8,"centre":[%d,0],"radius":%s,"pen":{"style":0,"width":[0,1],"colour":200},'
                   '"brush":{"style":0,"colour":200}}\n' % (i % 1000, radius))
    return out


SHAPES = {
    "definitions": definitions,
    "macros": macros,
    "redefinitions": redefinitions,
    "polygon-flashes": polygon_flashes,
    "macro-primitives": macro_primitives,
    "macro-polygons": macro_polygons,
    "huge-circles": huge_circles,
    "polarities": polarities,
    "moires": moires,
    "divisions": divisions,
    "polygon-line": polygon_line,
    "json-numbers": json_numbers,
}

# The shapes that are JSON Lines for `build`, not Gerber.
JSON_SHAPES = ("polygon-line", "json-numbers")

FIXED = {
    "macro-polygons-30k.gbr": lambda: macro_polygons(2000),
    "macro-polygons-60k.gbr": lambda: macro_polygons(4000),
    "polygon-flashes-650k.gbr": lambda: polygon_flashes(50000),
    "macros-100k.gbr": lambda: macros(100000),
    "definitions-1m.gbr": lambda: definitions(1000000),
}


def write(path, parts):
    with open(path, "w", newline="\n") as f:
        f.write("".join(parts))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fixed", metavar="DIR", help="write the fixed files into DIR")
    parser.add_argument("args", nargs="*", help="SHAPE N OUT")
    options = parser.parse_args()
    if options.fixed:
        os.makedirs(options.fixed, exist_ok=True)
        for name, make in FIXED.items():
            write(os.path.join(options.fixed, name), make())
        return 0
    if len(options.args) != 3 or options.args[0] not in SHAPES:
        parser.error("SHAPE N OUT, SHAPE one of " + ", ".join(SHAPES))
    write(options.args[2], SHAPES[options.args[0]](int(options.args[1])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
