#!/usr/bin/env python3
"""Writes the sample project's data: a land-use grid, four regions, six towns and the roads between them.

The data are made up. Run it from any folder; it writes next to itself and needs nothing but Python."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
X0, Y0, CELL = 100000.0, 400000.0, 100.0
COLS, ROWS = 300, 200
X1, Y1 = X0 + COLS * CELL, Y0 + ROWS * CELL

TOWNS = [  # name, x, y, inhabitants
    ("Aldwick", 106500.0, 414500.0, 42000),
    ("Brenmoor", 118200.0, 416800.0, 12500),
    ("Cresford", 125300.0, 409200.0, 27800),
    ("Dunholt", 110800.0, 404600.0, 8300),
    ("Elmsby", 121700.0, 402900.0, 15100),
    ("Fenwater", 103200.0, 408100.0, 5600),
]
ROADS = [(0, 1), (1, 2), (2, 4), (4, 3), (3, 5), (5, 0), (0, 3), (1, 4)]

WATER, FOREST, FARMLAND, GRASSLAND, URBAN, INDUSTRY = 1, 2, 3, 4, 5, 6


def river_y(x):
    return 411000.0 + 2500.0 * math.sin((x - X0) / 4200.0)


def land_use(x, y):
    if abs(y - river_y(x)) < 160.0:
        return WATER
    for name, tx, ty, people in TOWNS:
        d = math.hypot(x - tx, y - ty)
        radius = 300.0 + math.sqrt(people) * 6.0
        if d < radius:
            return INDUSTRY if name == "Aldwick" and x > tx and y < ty else URBAN
    wave = math.sin(x / 1700.0) * math.cos(y / 1300.0) + 0.6 * math.sin((x + y) / 2300.0)
    if wave > 0.75:
        return FOREST
    if wave < -0.55:
        return GRASSLAND
    return FARMLAND


def write_asc():
    with open(os.path.join(HERE, "landuse.asc"), "w") as out:
        out.write(f"ncols {COLS}\nnrows {ROWS}\nxllcorner {X0:.0f}\nyllcorner {Y0:.0f}\ncellsize {CELL:.0f}\n")
        out.write("NODATA_value 0\n")
        for r in range(ROWS):
            y = Y1 - (r + 0.5) * CELL
            out.write(" ".join(str(land_use(X0 + (c + 0.5) * CELL, y)) for c in range(COLS)) + "\n")


def box(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def write_shapes(stem, shape_type, shapes):
    """shapes: a list of parts lists (points are one part of one point)."""
    records = []
    for parts in shapes:
        points = [p for part in parts for p in part]
        if shape_type == 1:
            content = struct.pack("<idd", 1, *points[0])
        else:
            content = struct.pack("<i4d2i", shape_type, *box(points), len(parts), len(points))
            start = 0
            for part in parts:
                content += struct.pack("<i", start)
                start += len(part)
            for p in points:
                content += struct.pack("<2d", *p)
        records.append(content)
    everything = [p for parts in shapes for part in parts for p in part]

    def header(length_bytes):
        return (struct.pack(">7i", 9994, 0, 0, 0, 0, 0, length_bytes // 2) + struct.pack("<2i", 1000, shape_type)
                + struct.pack("<4d", *box(everything)) + struct.pack("<4d", 0, 0, 0, 0))

    body = b""
    index = b""
    offset = 100
    for number, content in enumerate(records, 1):
        index += struct.pack(">2i", offset // 2, len(content) // 2)
        record = struct.pack(">2i", number, len(content) // 2) + content
        body += record
        offset += len(record)
    with open(os.path.join(HERE, stem + ".shp"), "wb") as out:
        out.write(header(100 + len(body)) + body)
    with open(os.path.join(HERE, stem + ".shx"), "wb") as out:
        out.write(header(100 + len(index)) + index)


def write_dbf(stem, fields, rows):
    """fields: (name, type 'C' or 'N', length, decimals)."""
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    data = struct.pack("<B3BIHH20x", 3, 126, 12, 28, len(rows), header_length, record_length)
    for name, kind, length, decimals in fields:
        data += struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), length, decimals)
    data += b"\r"
    for row in rows:
        data += b" "
        for (name, kind, length, decimals), value in zip(fields, row):
            text = str(value).ljust(length) if kind == "C" else f"{value:>{length}.{decimals}f}"
            data += text.encode()[:length]
    data += b"\x1a"
    with open(os.path.join(HERE, stem + ".dbf"), "wb") as out:
        out.write(data)


def zigzag_x(y):
    return 114000.0 + 900.0 * math.sin((y - Y0) / 1500.0)


def write_regions():
    ys = [Y0 + i * 1000.0 for i in range(21)]
    split_y = 410500.0
    lower = [y for y in ys if y < split_y] + [split_y]
    upper = [split_y] + [y for y in ys if y > split_y]

    def ring(x_left, x_right, y_range, left_is_zigzag):
        # Clockwise: up the left side, down the right side.
        left = [(zigzag_x(y) if left_is_zigzag else x_left, y) for y in y_range]
        right = [(zigzag_x(y) if not left_is_zigzag else x_right, y) for y in reversed(y_range)]
        points = left + right
        return points + [points[0]]

    shapes = [
        [ring(X0, None, upper, False)],
        [ring(None, X1, upper, True)],
        [ring(X0, None, lower, False)],
        [ring(None, X1, lower, True)],
    ]
    write_shapes("regions", 5, shapes)
    write_dbf("regions", [("NAME", "C", 16, 0), ("CODE", "N", 4, 0)],
              [("Northwest", 11), ("Northeast", 12), ("Southwest", 21), ("Southeast", 22)])


def write_towns_and_roads():
    write_shapes("towns", 1, [[[(x, y)]] for _, x, y, _ in TOWNS])
    write_dbf("towns", [("NAME", "C", 12, 0), ("POP", "N", 8, 0)], [(n, p) for n, _, _, p in TOWNS])
    shapes = []
    for a, b in ROADS:
        (_, ax, ay, _), (_, bx, by, _) = TOWNS[a], TOWNS[b]
        bend = ((ax + bx) / 2 + (by - ay) * 0.08, (ay + by) / 2 - (bx - ax) * 0.08)
        shapes.append([[(ax, ay), bend, (bx, by)]])
    write_shapes("roads", 3, shapes)
    write_dbf("roads", [("FROMTOWN", "N", 3, 0), ("TOTOWN", "N", 3, 0)], list(ROADS))


if __name__ == "__main__":
    write_asc()
    write_regions()
    write_towns_and_roads()
