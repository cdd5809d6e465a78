#!/usr/bin/env python3
"""The include check of check_includes.py on small trees made for each case: every way
across the layering is reported, at its line, and what the layering allows is not."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402

# The public headers and one private header of every subsystem, none including anything.
BASE_TREE = {
    **{check_includes.public_header(name): "" for name in check_includes.STANDS_ON},
    "platform/internal.h": "",
    "platform/seam.h": "",
    "platform/error_number.h": "",
    "runtime/channels.h": "",
    "toolbox/frame.h": "",
    "implode/work_area.h": "",
    "explode/stream_tables.h": "",
    "tests/support/platform_fixture.h": "",
}


def tree_case(name, files, units, faults):
    return {"name": name, "files": files, "units": units, "faults": faults}


def include(*names):
    return "".join(f'#include "{name}"\n' for name in names)


CASES = [
    # What the layering allows.
    tree_case("own headers and the public headers below",
              {"driver/tolva.cpp": "#include <cstdio>\n" + include(
                  "driver/driver.h", "toolbox/toolbox.h", "runtime/runtime.h", "implode/implode.h")},
              ["driver/tolva.cpp"], []),
    tree_case("a header of its own folder named without the folder",
              {"implode/code_tables.cpp": include("work_area.h")}, ["implode/code_tables.cpp"], []),
    tree_case("the compressor binding on the run-time services",
              {"implode/binding.cpp": include("implode/implode.h", "runtime/runtime.h")},
              ["implode/binding.cpp"], []),
    tree_case("the reader on the decoder and the platform",
              {"untolva/extract.cpp": include("explode/explode.h", "platform/platform.h")},
              ["untolva/extract.cpp"], []),
    tree_case("the numbering of errors from every layer",
              {"toolbox/frame.cpp": include("platform/error_number.h"),
               "driver/pack_file.cpp": include("platform/error_number.h"),
               "implode/binding.cpp": include("platform/error_number.h")},
              ["toolbox/frame.cpp", "driver/pack_file.cpp", "implode/binding.cpp"], []),
    tree_case("a header that is not a unit of a shipped program is not read",
              {"platform/seam.cpp": include("tests/support/platform_fixture.h")}, [], []),
    # What it does not.
    tree_case("an upward include",
              {"toolbox/files.cpp": "// files\n" + include("toolbox/toolbox.h", "driver/driver.h")},
              ["toolbox/files.cpp"],
              ["toolbox/files.cpp:3: includes driver/driver.h: toolbox/ stands on platform, not on driver/"]),
    tree_case("a sibling subsystem",
              {"runtime/channel.cpp": include("toolbox/toolbox.h")}, ["runtime/channel.cpp"],
              ["runtime/channel.cpp:1: includes toolbox/toolbox.h: runtime/ stands on platform, not on toolbox/"]),
    tree_case("a private header of a lower subsystem",
              {"driver/pack_file.cpp": include("runtime/channels.h")}, ["driver/pack_file.cpp"],
              ["driver/pack_file.cpp:1: includes runtime/channels.h: private to runtime/ "
               "(its public header is runtime/runtime.h)"]),
    tree_case("a private header named in angle brackets",
              {"driver/unique.cpp": "#include <toolbox/frame.h>\n"}, ["driver/unique.cpp"],
              ["driver/unique.cpp:1: includes toolbox/frame.h: private to toolbox/ "
               "(its public header is toolbox/toolbox.h)"]),
    tree_case("an encoder unit on the run-time services",
              {"implode/match_finder.cpp": include("runtime/runtime.h")}, ["implode/match_finder.cpp"],
              ["implode/match_finder.cpp:1: includes runtime/runtime.h: implode/ stands on nothing, not on runtime/"]),
    tree_case("the decoder on the encoder",
              {"explode/trailer.cpp": include("implode/implode.h")}, ["explode/trailer.cpp"],
              ["explode/trailer.cpp:1: includes implode/implode.h: explode/ stands on nothing, not on implode/"]),
    tree_case("test code",
              {"platform/bios.cpp": include("tests/support/platform_fixture.h")}, ["platform/bios.cpp"],
              ["platform/bios.cpp:1: includes tests/support/platform_fixture.h: "
               "not part of a shipped program (tests/)"]),
    tree_case("the test seam, even from its own subsystem",
              {"platform/bios.cpp": include("platform/seam.h")}, ["platform/bios.cpp"],
              ["platform/bios.cpp:1: includes platform/seam.h: a header for tests alone"]),
    tree_case("a fault in a header that a unit reaches",
              {"driver/tolva.cpp": include("driver/tolva.h"),
               "driver/tolva.h": include("runtime/runtime.h", "runtime/channels.h")},
              ["driver/tolva.cpp"],
              ["driver/tolva.h:2: includes runtime/channels.h: private to runtime/ "
               "(its public header is runtime/runtime.h)"]),
    tree_case("a fault in a lower subsystem's header that a unit reaches",
              {"driver/tolva.cpp": include("runtime/runtime.h"),
               "runtime/runtime.h": include("implode/implode.h")},
              ["driver/tolva.cpp"],
              ["runtime/runtime.h:1: includes implode/implode.h: runtime/ stands on platform, not on implode/"]),
    tree_case("the numbering of errors including a header of its own subsystem",
              {"runtime/text.cpp": include("platform/error_number.h"),
               "platform/error_number.h": "#include <cstdint>\n" + include("platform/platform.h")},
              ["runtime/text.cpp"],
              ["platform/error_number.h:2: includes platform/platform.h: "
               "a header of every layer, which includes nothing of the tree"]),
    tree_case("a source outside the subsystem folders",
              {"tests/support/platform_fixture.cpp": ""}, ["tests/support/platform_fixture.cpp"],
              ["ROOT/tests/support/platform_fixture.cpp: not a source of a subsystem folder of ROOT"]),
]


class CheckIncludes(unittest.TestCase):
    def test_cases(self):
        for case in CASES:
            with self.subTest(case["name"]), tempfile.TemporaryDirectory() as root:
                for path, text in {**BASE_TREE, **case["files"]}.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as file:
                        file.write(text)
                sources = [os.path.join(root, unit) for unit in case["units"]]
                faults = check_includes.check(root, sources)
                expected = [fault.replace("ROOT", os.path.abspath(root)) for fault in case["faults"]]
                self.assertEqual(faults, expected)


if __name__ == "__main__":
    unittest.main()
