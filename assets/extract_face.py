#!/usr/bin/env python3
"""Writes the one face of a font collection whose family name is FAMILY as a font file of its own.

The program draws with one face of each weight; embedding that face alone, rather than the whole
collection, keeps the program smaller and its start-up shorter.
Usage: extract_face.py COLLECTION FAMILY OUTPUT
"""
import sys

from fontTools.ttLib import TTCollection

FAMILY_NAME_ID = 1


def main(collection_path, family, output_path):
    collection = TTCollection(collection_path)
    for face in collection.fonts:
        if face["name"].getDebugName(FAMILY_NAME_ID) == family:
            face.save(output_path)
            return 0
    names = ", ".join(str(face["name"].getDebugName(FAMILY_NAME_ID)) for face in collection.fonts)
    print(f"{collection_path} has no face of the family {family!r}, only: {names}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
