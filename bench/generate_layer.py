#!/usr/bin/env python3
"""Writes a large, realistic, deterministic Gerber copper layer.

    generate_layer.py OUT SIZE_MB [--seed N] [--no-exposure-off]

The layer holds what dense boards hold: traces, arcs, regions with arcs
(copper pours), clear areas cut into them, flashes of every standard
aperture shape and of macro apertures.  By default some macros carry
exposure-off parts (a pad with a clear hole drawn by the macro itself);
--no-exposure-off leaves them out.  The same seed gives the same bytes.
"""
import argparse
import random


def header(out, exposure_off):
    out.append("G04 Synthetic copper layer for benchmarks*\n")
    out.append("%FSLAX46Y46*%\n%MOMM*%\n%LPD*%\n")
    out.append("%AMROUNDRECT*21,1,$1,$2,0,0,0*1,1,$3,$4,$5*1,1,$3,0-$4,$5*%\n")
    if exposure_off:
        out.append("%AMHOLEPAD*1,1,$1,0,0*1,0,$2,0,0*21,0,$2,$3,0,0,45*%\n")
    else:
        out.append("%AMHOLEPAD*1,1,$1,0,0*21,1,$2,$3,0,0,45*%\n")
    out.append("%AMTHERM*7,0,0,$1,$2,$3,45*%\n")
    apertures = [
        "%ADD10C,0.150000*%", "%ADD11C,0.250000*%", "%ADD12C,0.400000*%",
        "%ADD13R,1.500000X0.600000*%", "%ADD14O,1.800000X0.900000*%",
        "%ADD15P,1.200000X8X22.5*%", "%ADD16C,1.000000X0.400000*%",
        "%ADD17ROUNDRECT,1.2X0.8X0.4X0.3X0.2*%", "%ADD18HOLEPAD,1.6X0.7X0.2*%",
        "%ADD19THERM,2.0X1.4X0.3*%", "%ADD20R,0.8X0.8X0.3*%",
    ]
    out.append("\n".join(apertures) + "\n")


def coord(v):
    return str(int(round(v * 1e6)))


def trace(out, rng, w, h):
    out.append("G54D%d*\n" % rng.choice((10, 11, 12)))
    x, y = rng.uniform(0, w), rng.uniform(0, h)
    out.append("X%sY%sD02*\n" % (coord(x), coord(y)))
    for _ in range(rng.randint(3, 12)):
        if rng.random() < 0.5:
            x = min(max(x + rng.uniform(-8, 8), 0), w)
        else:
            y = min(max(y + rng.uniform(-8, 8), 0), h)
        out.append("X%sY%sD01*\n" % (coord(x), coord(y)))


def arc(out, rng, w, h):
    out.append("G54D%d*\n" % rng.choice((10, 11)))
    cx, cy, r = rng.uniform(5, w - 5), rng.uniform(5, h - 5), rng.uniform(0.5, 4)
    out.append("G75*\nX%sY%sD02*\n" % (coord(cx + r), coord(cy)))
    out.append("G0%dX%sY%sI%sJ0D01*\nG01*\n" % (rng.choice((2, 3)), coord(cx), coord(cy + r), coord(-r)))


def region(out, rng, w, h, clear):
    if clear:
        out.append("%LPC*%\n")
    x0, y0 = rng.uniform(0, w - 20), rng.uniform(0, h - 20)
    sx, sy = rng.uniform(3, 20), rng.uniform(3, 20)
    out.append("G36*\nX%sY%sD02*\n" % (coord(x0), coord(y0)))
    out.append("X%sY%sD01*\n" % (coord(x0 + sx), coord(y0)))
    out.append("X%sY%sD01*\n" % (coord(x0 + sx), coord(y0 + sy - 1)))
    out.append("G75*\nG03X%sY%sI-1000000J0D01*\nG01*\n" % (coord(x0 + sx - 1), coord(y0 + sy)))
    for i in range(rng.randint(2, 10)):
        out.append("X%sY%sD01*\n" % (coord(x0 + sx - 1 - (sx - 1) * (i + 1) / 10), coord(y0 + sy - rng.uniform(0, 1))))
    out.append("X%sY%sD01*\n" % (coord(x0), coord(y0)))
    out.append("G37*\n")
    if clear:
        out.append("%LPD*%\n")


def flashes(out, rng, w, h):
    out.append("G54D%d*\n" % rng.randint(13, 20))
    x, y = rng.uniform(0, w), rng.uniform(0, h)
    for _ in range(rng.randint(4, 16)):
        x, y = x + 1.27, y + rng.choice((0.0, 0.0, 2.54))
        out.append("X%sY%sD03*\n" % (coord(x % w), coord(y % h)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("size_mb", type=float)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--no-exposure-off", action="store_true")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    target = int(args.size_mb * 1024 * 1024)
    w, h = 250.0, 180.0
    out = []
    header(out, not args.no_exposure_off)
    size = sum(len(s) for s in out)
    with open(args.out, "w", newline="\n") as f:
        f.write("".join(out))
        while size < target:
            chunk = []
            for _ in range(200):
                pick = rng.random()
                if pick < 0.45:
                    trace(chunk, rng, w, h)
                elif pick < 0.60:
                    arc(chunk, rng, w, h)
                elif pick < 0.70:
                    region(chunk, rng, w, h, rng.random() < 0.3)
                else:
                    flashes(chunk, rng, w, h)
            text = "".join(chunk)
            f.write(text)
            size += len(text)
        f.write("M02*\n")


if __name__ == "__main__":
    main()
