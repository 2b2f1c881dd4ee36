"""Builds the extension module with the project's CMake build (MORVATIX_PYTHON=ON),
from the C++ sources one folder up; see docs/python.md."""
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent.parent


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        package = build / "package"
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release", "-DMORVATIX_PYTHON=ON",
            "-DMORVATIX_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}", f"-DMORVATIX_PYTHON_PACKAGE_DIR={package}",
        ])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_morvatix", "-j", jobs])
        built = next((package / "morvatix").glob("_morvatix*"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("morvatix._morvatix", sources=[])], cmdclass={"build_ext": CMakeBuild})
