#!/usr/bin/env python3
"""tools/check-layers on small trees made here, one per case, and on this
tree: an include that runs up the engine's or the runtime's floors is
listed and fails the check; includes down or within a floor, and the
engine's public header over every floor, pass."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "tools", "check-layers")

FLOOR_LISTS = {
    "runtime/CMakeLists.txt": "set(ZANT_RUNTIME_FLOORS base game)\n",
    "engine/CMakeLists.txt": "set(ZANT_ENGINE_FLOORS foundation scene)\n",
}


def run(files, *options):
    """The tool's exit status and output on a tree of the floor lists and
    the given sources (path: text)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**FLOOR_LISTS, **files}.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, TOOL, "--root", root, *options],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        # (case, sources, exit status, the lines printed)
        cases = [
            ("engine foundation includes scene",
             {"engine/foundation/gfx.cpp": '#include "engine/scene/nodes/scene.h"\n',
              "engine/scene/nodes/scene.h": ""},
             1, ["engine/foundation/gfx.cpp: includes engine/scene/nodes/scene.h (foundation below scene)",
                 "check-layers: 1 includes run up the floors (foundation < scene)"]),
            ("engine scene includes foundation and itself",
             {"engine/scene/nodes/scene.cpp": '#include "engine/foundation/gfx.h"\n'
                                              '#include "engine/scene/nodes/scene.h"\n',
              "engine/foundation/gfx.h": '#include "engine/foundation/bounds.h"\n'},
             0, []),
            ("engine public header over every floor",
             {"engine/Halvek.h": '#include "engine/foundation/gfx.h"\n#include "engine/scene/nodes/scene.h"\n'},
             0, []),
            ("engine source outside the floors",
             {"engine/stray.h": ""},
             1, ["check-layers: engine/stray.h lies in no floor",
                 "check-layers: 0 includes run up the floors (foundation < scene)"]),
            ("runtime base includes game",
             {"runtime/base/files.cpp": '#include "runtime/game/engine.h"\n'},
             1, ["runtime/base/files.cpp: includes runtime/game/engine.h (base below game)",
                 "check-layers: 1 includes or symbols run up the floors (base < game)"]),
            ("runtime and engine each wrong at once",
             {"runtime/base/files.cpp": '#include "runtime/game/engine.h"\n',
              "engine/foundation/bounds.cpp": '  #  include "engine/scene/nodes/camera.h"\n'},
             1, ["runtime/base/files.cpp: includes runtime/game/engine.h (base below game)",
                 "check-layers: 1 includes or symbols run up the floors (base < game)",
                 "engine/foundation/bounds.cpp: includes engine/scene/nodes/camera.h (foundation below scene)",
                 "check-layers: 1 includes run up the floors (foundation < scene)"]),
        ]
        for name, files, status, lines in cases:
            with self.subTest(name):
                got_status, out = run(files)
                self.assertEqual(out.splitlines(), lines)
                self.assertEqual(got_status, status)

    def test_a_missing_engine_floor_list_is_refused(self):
        status, _ = run({"engine/CMakeLists.txt": "add_library(Halvek SHARED)\n"})
        self.assertNotEqual(status, 0)

    def test_this_tree_keeps_its_floors(self):
        done = subprocess.run([sys.executable, TOOL], capture_output=True, text=True)
        self.assertEqual(done.stdout, "")
        self.assertEqual(done.returncode, 0)


if __name__ == "__main__":
    unittest.main()
