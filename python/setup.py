"""Marks a wheel that bundles the shared library (make_wheel.sh) as specific to its platform;
without a bundled library the package is pure Python."""

import glob
import os

from setuptools import setup

here = os.path.dirname(os.path.abspath(__file__))
bundled = bool(glob.glob(os.path.join(here, "norvane", "*norvane40*")))
commands = {}
try:
    from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        def finalize_options(self):
            super().finalize_options()
            if bundled:
                self.root_is_pure = False

        def get_tag(self):
            python, abi, platform = super().get_tag()
            return ("py3", "none", platform) if bundled else (python, abi, platform)

    commands["bdist_wheel"] = PlatformWheel
except ImportError:  # no wheel package: source installs only
    pass

setup(cmdclass=commands)
