#!/usr/bin/env python3
"""Counts what the reference manual leaves undocumented, from Doxygen's XML.

Doxygen itself (its warnings are errors) catches functions, parameters,
results, typedefs, macros and struct members without documentation; this
adds the enumerators, which the Doxygen of Debian 12 does not check, and
prints the count of every documented item of the application interface.

    check_docs.py <Doxygen XML directory>
"""
import glob
import os
import sys
import xml.etree.ElementTree as ET


def described(element):
    """Whether an element has a brief or detailed description with text."""
    for tag in ("briefdescription", "detaileddescription"):
        node = element.find(tag)
        if node is not None and "".join(node.itertext()).strip():
            return True
    return False


def main(xml_dir):
    undocumented = []
    counts = {}
    compounds = glob.glob(os.path.join(xml_dir, "group__*.xml")) + glob.glob(
        os.path.join(xml_dir, "struct*.xml"))
    if not compounds:
        print(f"check_docs: no Doxygen XML in {xml_dir}")
        return 1
    seen = set()
    for path in sorted(compounds):
        for member in ET.parse(path).getroot().iter("memberdef"):
            if member.get("id") in seen:
                continue
            seen.add(member.get("id"))
            kind = member.get("kind")
            name = member.findtext("name")
            counts[kind] = counts.get(kind, 0) + 1
            if not described(member):
                undocumented.append(f"{kind} {name}")
            for value in member.iter("enumvalue"):
                counts["enumerator"] = counts.get("enumerator", 0) + 1
                if not described(value):
                    undocumented.append(f"enumerator {value.findtext('name')}")
    summary = ", ".join(f"{n} {kind}s" for kind, n in sorted(counts.items()))
    for item in undocumented:
        print(f"undocumented: {item}")
    print(f"reference manual: {summary}; {len(undocumented)} undocumented")
    return 1 if undocumented else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
