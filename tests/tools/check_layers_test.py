#!/usr/bin/env python3
"""tools/check-layers on small trees made here, one per case, and on this
tree: an include that runs up the engine's or the runtime's floors
(first-level folders or nested ones) is listed and fails the check;
includes down or within a floor, the engine's public header and the scene's
link fill over every floor, pass."""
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
# The engine's floors as nested folders, for the cases that list them.
NESTED = {"engine/CMakeLists.txt": "set(ZANT_ENGINE_FLOORS foundation scene/base scene/nodes)\n"}
NESTED_ORDER = "(foundation < scene/base < scene/nodes)"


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
            ("nested engine floor includes a higher nested floor",
             {**NESTED,
              "engine/scene/base/base_node.cpp": '#include "engine/scene/base/base_node.h"\n'
                                                 '#include "engine/scene/nodes/scene.h"\n'},
             1, ["engine/scene/base/base_node.cpp: includes engine/scene/nodes/scene.h (scene/base below scene/nodes)",
                 "check-layers: 1 includes run up the floors " + NESTED_ORDER]),
            ("nested engine floors include down and within, subfolders too",
             {**NESTED,
              "engine/scene/nodes/scene.cpp": '#include "engine/foundation/gfx.h"\n'
                                              '#include "engine/scene/base/node.h"\n'
                                              '#include "engine/scene/nodes/camera.h"\n',
              "engine/scene/nodes/parts/sector.cpp": '#include "engine/scene/base/node.h"\n'},
             0, []),
            ("a subfolder of a nested floor includes a higher one",
             {**NESTED,
              "engine/scene/base/clock/clock.cpp": '#include "engine/scene/nodes/scene.h"\n'},
             1, ["engine/scene/base/clock/clock.cpp: includes engine/scene/nodes/scene.h (scene/base below scene/nodes)",
                 "check-layers: 1 includes run up the floors " + NESTED_ORDER]),
            ("foundation includes a nested scene floor",
             {**NESTED,
              "engine/foundation/gfx.cpp": '#include "engine/scene/base/node.h"\n'},
             1, ["engine/foundation/gfx.cpp: includes engine/scene/base/node.h (foundation below scene/base)",
                 "check-layers: 1 includes run up the floors " + NESTED_ORDER]),
            ("engine scene source outside every nested floor",
             {**NESTED, "engine/scene/stray.cpp": '#include "engine/scene/base/node.h"\n'},
             1, ["check-layers: engine/scene/stray.cpp lies in no floor",
                 "check-layers: 0 includes run up the floors " + NESTED_ORDER]),
            ("engine scene link over every nested floor",
             {**NESTED,
              "engine/scene/scene_link.cpp": '#include "engine/foundation/scene_link.h"\n'
                                             '#include "engine/scene/nodes/scene.h"\n'},
             0, []),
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
