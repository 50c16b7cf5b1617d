"""Builds the package's compiled module norvane._native (the CPython C API, stable ABI of
Python 3.11, so that one build serves every later interpreter) and marks a wheel that bundles
the shared library (make_wheel.sh) as specific to its platform. The module reads the C
interface's headers from the project (or from include/, where make_wheel.sh copies them) and
loads the library itself at run time."""

import glob
import os

from setuptools import Extension, setup

here = os.path.dirname(os.path.abspath(__file__))
bundled = bool(glob.glob(os.path.join(here, "norvane", "*norvane40*")))
copied = os.path.join(here, "include")
project = os.path.dirname(here)
includes = [copied] if os.path.isdir(copied) else [project, os.path.join(project, "age")]

native = Extension(
    "norvane._native",
    sources=sorted(os.path.relpath(path, here)
                   for path in glob.glob(os.path.join(here, "src", "native*.cpp"))),
    include_dirs=includes,
    define_macros=[("Py_LIMITED_API", "0x030B0000")],
    extra_compile_args=["-std=c++20", "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden"],
    libraries=["dl"] if os.name == "posix" else [],
    py_limited_api=True,
    language="c++",
)

commands = {}
try:
    from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False
            self.py_limited_api = "cp311"

        def get_tag(self):
            _, _, platform = super().get_tag()
            return ("cp311", "abi3", platform)

    commands["bdist_wheel"] = PlatformWheel
except ImportError:  # no wheel package: source installs only
    pass

setup(cmdclass=commands, ext_modules=[native])
