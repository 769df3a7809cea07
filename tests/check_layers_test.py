#!/usr/bin/env python3
"""The layer check judges an include by the file it names, however it is
spelled, and a class named without an include by the layer whose header has
its name, in whatever form it is declared: each case below is planted in a
copy of src/ and must fail the check, while the spellings the tree uses, and
words that only look like them, must pass it. The copy holds every file of
src/ by name but empty, which is all the check reads of the files a planted
one names; the tree itself is checked whole, once."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
TOOL = ROOT / "tools" / "check-layers"

# (why, file planted under src/, its text)
UPWARD = [
    ("a path that climbs out of the layer", "Models/Planted.h", '#include "../Views/MainWindow.h"\n'),
    ("a path that climbs back into a higher layer", "Models/Planted.h",
     '#include "Services/../Views/MainWindow.h"\n'),
    ("a comment before the path", "Models/Planted.h", '#include /* the window */ "Views/MainWindow.h"\n'),
    ("a comment over lines before the path", "Models/Planted.cpp",
     '#include /* the\n window */ "Views/MainWindow.h"\n'),
    ("a line continuation", "Models/Planted.cpp", '#include \\\n    "Views/MainWindow.h"\n'),
    ("spaces around the hash", "Services/Planted.h", '  #  include "Models/TerminalBridge.h"\n'),
    ("angle brackets", "terminal/Planted.h", "#include <Models/TerminalBridge.h>\n"),
    ("a macro", "Models/Planted.h", '#define KORVANE_WINDOW "Views/MainWindow.h"\n#include KORVANE_WINDOW\n'),
    ("the plain spelling", "Models/Planted.h", '#include "Views/MainWindow.h"\n'),
    ("the entry point's folder, above every layer", "Views/Planted.h", '#include "KorvaneApp.cpp"\n'),
    ("the digraph of the hash", "Models/Planted.h", '%:include "Views/MainWindow.h"\n'),
    ("an import", "Models/Planted.h", '#import "Views/MainWindow.h"\n'),
    ("the next include of the name", "Models/Planted.cpp", '#include_next "Views/MainWindow.h"\n'),
    ("a class of a higher layer declared", "Models/Planted.h", "namespace korvane {\nclass IBeamTerminalView;\n}\n"),
    ("a struct of a higher layer declared", "terminal/Planted.h", "struct TerminalBridge;\n"),
    ("a second declaration on the line", "Models/Planted.h", "class QWidget; class IBeamTerminalView;\n"),
    ("a declaration inside a namespace on one line", "Models/Planted.h",
     "namespace korvane { class IBeamTerminalView; }\n"),
    ("a declaration with an attribute", "Models/Planted.h", "class [[nodiscard]] IBeamTerminalView;\n"),
    ("a friend", "Models/Planted.h", "struct Opening {\n    friend class IBeamTerminalView;\n};\n"),
    ("a declaration over lines", "Models/Planted.h", "class\n    IBeamTerminalView;\n"),
    ("a class named in a member's declaration", "Models/Planted.h",
     "struct Opening {\n    class IBeamTerminalView *view = nullptr;\n};\n"),
    ("an opaque enum", "terminal/Planted.h", "enum class AppMode : int;\n"),
    ("a declaration after a number with digit separators", "Models/Planted.h",
     "constexpr int kMany = 1'000;\nclass IBeamTerminalView;\n"),
    ("a declaration after a raw string", "Models/Planted.h",
     'const char *kText = R"(a "quoted" word)";\nclass IBeamTerminalView;\n'),
]

ALLOWED = [
    ("its own layer beside it", "Models/Planted.h", '#include "TerminalBridge.h"\n'),
    ("a lower layer", "Views/Planted.h", '#include "Models/TerminalBridge.h"\n#include "Services/ShellQuote.h"\n'),
    ("a library header", "Services/Planted.h", "#include <QString>\n#include <vector>\n"),
    ("a commented-out include", "Services/Planted.h", '// #include "Views/MainWindow.h"\n'),
    ("an include inside a block comment", "Services/Planted.h", '/*\n#include "Views/MainWindow.h"\n*/\n'),
    ("a class of its own or a lower layer declared", "Views/Planted.h", "class TerminalBridge;\nclass ShellQuote;\n"),
    ("a library class declared", "Models/Planted.h", "class QWidget;\n"),
    ("declarations in a string, a raw string and comments", "Models/Planted.h",
     'const char *kText = "class IBeamTerminalView;";\nconst char *kRaw = R"(\nclass IBeamTerminalView;\n)";\n'
     "// class IBeamTerminalView;\n/* friend class IBeamTerminalView; */\n"),
    ("a template's parameter", "Models/Planted.h", "template <class IBeamTerminalView> void show();\n"),
    ("a class defined under a higher layer's name", "terminal/Planted.h",
     "struct Opening final : QObject {\n    enum class AppMode { a };\n};\n"),
]


class CheckLayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.copy = pathlib.Path(cls.folder.name)
        for path in (ROOT / "src").rglob("*"):
            copied = cls.copy / path.relative_to(ROOT)
            if path.is_dir():
                copied.mkdir(parents=True, exist_ok=True)
            else:
                copied.parent.mkdir(parents=True, exist_ok=True)
                copied.touch()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_on_copy_with(self, relative, text):
        planted = self.copy / "src" / relative
        planted.write_text(text)
        try:
            return subprocess.run([sys.executable, str(TOOL), str(self.copy)], capture_output=True, text=True)
        finally:
            planted.unlink()

    def test_every_upward_spelling_fails(self):
        for why, relative, text in UPWARD:
            with self.subTest(why):
                result = self.run_on_copy_with(relative, text)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"src/{relative.split('/')[0]}", result.stdout)

    def test_includes_that_point_down_pass(self):
        for why, relative, text in ALLOWED:
            with self.subTest(why):
                result = self.run_on_copy_with(relative, text)
                self.assertEqual(result.returncode, 0, result.stdout)

    def test_the_tree_itself_passes(self):
        result = subprocess.run([sys.executable, str(TOOL), str(ROOT)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
