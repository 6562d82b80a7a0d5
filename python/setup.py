# The wheel's platform: scripts/python-wheels.sh puts one platform's native
# library into kiveu/_lib/ and names the platform in KIVEU_WHEEL_PLATFORM
# (linux_x86_64, linux_i686, win32, win_amd64). The package itself is pure
# Python over ctypes, so any Python 3 of that platform can use the wheel:
# py3-none-<platform>. Without the variable the wheel is py3-none-any and
# uses the system's library.
import os
import re
from pathlib import Path

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel

PLATFORM = os.environ.get("KIVEU_WHEEL_PLATFORM", "")


class PlatformDistribution(Distribution):
    # A native library inside makes the wheel a platform's: its files install
    # into platlib, at the wheel's root.
    def has_ext_modules(self):
        return bool(PLATFORM)


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        return ("py3", "none", PLATFORM) if PLATFORM else super().get_tag()


# The one version source of the package: kiveu/_version.py.
VERSION = re.search(r'__version__ = "([^"]+)"', Path(__file__).with_name("kiveu").joinpath("_version.py").read_text())[1]

setup(
    version=VERSION,
    packages=["kiveu"],
    package_data={"kiveu": ["py.typed", "_lib/*"]},
    include_package_data=False,
    distclass=PlatformDistribution,
    cmdclass={"bdist_wheel": PlatformWheel},
)
