"""Build the package albedra: CMake builds the module _albedra from the sources of the
repository (one folder up) straight into the package folder of the wheel.

    python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation ./python
"""
import os
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        out = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        build = os.path.join(os.path.abspath(self.build_temp), "cmake")
        subprocess.check_call([
            "cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
            "-DALBEDRA_TESTS=OFF", "-DALBEDRA_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}", f"-DALBEDRA_PYTHON_OUTPUT_DIR={out}"])
        subprocess.check_call(["cmake", "--build", build, "--target", "_albedra",
                               "-j", str(os.cpu_count() or 1)])


setup(
    packages=["albedra"],
    ext_modules=[CMakeExtension("albedra._albedra")],
    cmdclass={"build_ext": CMakeBuild},
)
