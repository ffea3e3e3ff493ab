#!/usr/bin/env python3
"""Writes the one face of a font collection whose family name is FAMILY as a font file of its own.

The program draws with one face of each weight; embedding that face alone, rather than the whole
collection, keeps the program smaller and its start-up shorter. Taking a face out takes seconds,
and every build of the tree needs the same two: with CACHE, a folder kept between builds, a face
already taken out of the same collection by the same script is copied from there instead.
Usage: extract_face.py COLLECTION FAMILY OUTPUT [CACHE]
"""
import hashlib
import os
import shutil
import sys
import tempfile

from fontTools.ttLib import TTCollection

FAMILY_NAME_ID = 1


def extract(collection_path, family, output_path):
    collection = TTCollection(collection_path)
    for face in collection.fonts:
        if face["name"].getDebugName(FAMILY_NAME_ID) == family:
            face.save(output_path)
            return True
    names = ", ".join(str(face["name"].getDebugName(FAMILY_NAME_ID)) for face in collection.fonts)
    print(f"{collection_path} has no face of the family {family!r}, only: {names}", file=sys.stderr)
    return False


def cache_key(collection_path, family):
    digest = hashlib.sha256()
    for path in (collection_path, __file__):
        with open(path, "rb") as source:
            for block in iter(lambda: source.read(1 << 20), b""):
                digest.update(block)
    digest.update(family.encode())
    return digest.hexdigest()


def main(collection_path, family, output_path, cache=None):
    if not cache:
        return 0 if extract(collection_path, family, output_path) else 1
    os.makedirs(cache, exist_ok=True)
    kept = os.path.join(cache, cache_key(collection_path, family) + ".otf")
    if not os.path.exists(kept):
        # Put in place whole or not at all, so that a build cut short leaves no half face behind.
        handle, staged = tempfile.mkstemp(dir=cache, suffix=".part")
        os.close(handle)
        try:
            if not extract(collection_path, family, staged):
                return 1
            os.chmod(staged, 0o644)
            os.replace(staged, kept)
        finally:
            if os.path.exists(staged):
                os.remove(staged)
    shutil.copyfile(kept, output_path)
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
