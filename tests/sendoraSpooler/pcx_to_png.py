#!/usr/bin/python3
"""Reads PCX files with an independent reader (python3-pil) and writes each as an 8-bit grey PNG.

usage: pcx_to_png.py in.pcx out.png [in.pcx out.png ...]; exit status 2 when the reader is missing.
"""
import sys

try:
    from PIL import Image
except ImportError:
    print("python3-pil is not installed")
    sys.exit(2)

args = sys.argv[1:]
for source, target in zip(args[0::2], args[1::2]):
    with Image.open(source) as image:
        if image.format != "PCX":
            print(f"{source}: read as {image.format}")
            sys.exit(1)
        image.convert("L").save(target, "PNG")
