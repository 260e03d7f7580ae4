#!/usr/bin/env python3
"""Reads the layout of a plot gnuplot drew as SVG, with only the standard
library, for the tests to check what a person sees: the panels, their
legends and the labels around them.

usage: gmreport_svg_layout.py FILE.svg
prints JSON: {"titles": [every <title> text],
              "panels": [{"box": [left, top, right, bottom],
                          "legend": [{"text", "outside", "place"}],
                          "above": [texts], "below": [texts],
                          "left": [texts], "right": [texts], "inside": [texts]}]}
A panel is the rectangle its border draws. A legend entry is the text of
a plot element (a <g> whose id starts with gnuplot_plot_), taken for the
panel whose border came last before it, in the order it is read (top to
bottom, left to right); "outside" tells whether it is placed outside that
rectangle, and "place" where: "above", "below", "left", "right" or
"inside". Every other text goes to the nearest
panel, by where it is placed relative to the rectangle.
"""
import json
import re
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
BORDER = re.compile(r"^M([\d.]+),([\d.]+) L([\d.]+),([\d.]+) L([\d.]+),([\d.]+) "
                    r"L([\d.]+),([\d.]+) L([\d.]+),([\d.]+) Z$")
TRANSLATE = re.compile(r"translate\(([-\d.]+),([-\d.]+)\)")


def border_box(d):
    m = BORDER.match(d.strip())
    if not m:
        return None
    x = [float(m.group(i)) for i in (1, 3, 5, 7, 9)]
    y = [float(m.group(i)) for i in (2, 4, 6, 8, 10)]
    if (x[0], y[0]) != (x[4], y[4]) or len(set(x)) != 2 or len(set(y)) != 2:
        return None
    return (min(x), min(y), max(x), max(y))


def place(box, x, y):
    left, top, right, bottom = box
    if y < top:
        return "above"
    if y > bottom:
        return "below"
    if x < left:
        return "left"
    if x > right:
        return "right"
    return "inside"


def distance(box, x, y):
    left, top, right, bottom = box
    dx = max(left - x, 0, x - right)
    dy = max(top - y, 0, y - bottom)
    return dx * dx + dy * dy


def main():
    root = ET.parse(sys.argv[1]).getroot()
    titles, boxes, legends, free = [], [], [], []

    def walk(element, position, in_plot):
        tag = element.tag.replace(SVG, "")
        if tag == "title":
            titles.append(element.text or "")
        if tag == "g":
            m = TRANSLATE.search(element.get("transform", ""))
            if m:
                position = (float(m.group(1)), float(m.group(2)))
            if element.get("id", "").startswith("gnuplot_plot_"):
                in_plot = True
        if tag == "path":
            box = border_box(element.get("d", ""))
            if box:
                if box not in boxes:
                    boxes.append(box)
                walk.last_box = box
        if tag == "text" and position is not None:
            text = "".join(element.itertext()).strip()
            if in_plot and walk.last_box is not None:
                legends.append((walk.last_box, text, position))
            else:
                free.append((text, position))
        for child in element:
            walk(child, position, in_plot)

    walk.last_box = None
    walk(root, None, False)
    panels = [{"box": list(b), "legend": [], "above": [], "below": [], "left": [], "right": [],
               "inside": []} for b in boxes]
    # A legend is read as a person reads it: top to bottom, left to right.
    for box, text, (x, y) in sorted(legends, key=lambda entry: (entry[2][1], entry[2][0])):
        panels[boxes.index(box)]["legend"].append(
            {"text": text, "outside": place(box, x, y) != "inside", "place": place(box, x, y)})
    for text, (x, y) in free:
        if not boxes:
            break
        nearest = min(range(len(boxes)), key=lambda i: distance(boxes[i], x, y))
        panels[nearest][place(boxes[nearest], x, y)].append(text)
    print(json.dumps({"titles": titles, "panels": panels}))


main()
