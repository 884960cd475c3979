"""Builds the Python package qorl_core with CMake (pyproject.toml has the rest).

CMake builds the shared library and installs its `python` component into the
wheel's tree: qorl_core/__init__.py (python/qorl_core.py), qorl_core/_version.py
and the library itself beside them (QORL_PYTHON_LIBRARY=copy). The version
is the CMake project's. Nothing is downloaded.

Environment: CMAKE (the cmake program), CMAKE_BUILD_PARALLEL_LEVEL (jobs),
QORL_CMAKE_ARGS (more configure arguments, split at spaces).
"""
import os
import re
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build import build
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution
from wheel.bdist_wheel import bdist_wheel

HERE = Path(__file__).resolve().parent


def project_version():
    text = (HERE / "CMakeLists.txt").read_text()
    return re.search(r"project\(qorl_core\s+VERSION\s+([0-9][0-9.]*)", text).group(1)


class build_with_cmake(build_py):
    """Puts the package into the build tree through CMake's install."""

    def run(self):
        cmake = os.environ.get("CMAKE", "cmake")
        build_dir = Path(self.get_finalized_command("build").build_temp).resolve() / "cmake"
        package_root = Path(self.build_lib).resolve()
        configure = [cmake, "-S", str(HERE), "-B", str(build_dir),
                     "-DCMAKE_BUILD_TYPE=Release",
                     "-DQORL_BUILD_TESTS=OFF", "-DQORL_BUILD_EXAMPLES=OFF",
                     "-DQORL_BUILD_BENCH=OFF", "-DQORL_INSTALL=ON",
                     "-DQORL_PYTHON_LIBRARY=copy",
                     f"-DQORL_INSTALL_PYTHONDIR={package_root}"]
        if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        configure += os.environ.get("QORL_CMAKE_ARGS", "").split()
        cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(cores or 1))
        for command in (configure,
                        [cmake, "--build", str(build_dir), "--target", "qorl_core", "-j", jobs],
                        [cmake, "--install", str(build_dir), "--component", "python"]):
            self.announce(" ".join(command), level=2)
            subprocess.run(command, check=True)


class build_always_py(build):
    """build_py runs although the source tree names no package."""

    sub_commands = [("build_py", None)] + [c for c in build.sub_commands if c[0] != "build_py"]


class native_distribution(Distribution):
    """A package with a native library: built and installed per platform."""

    def has_ext_modules(self):
        return True


class platform_wheel(bdist_wheel):
    """The wheel holds a native library but no Python extension: it fits any
    Python 3 on one platform (py3-none-<platform>)."""

    def get_tag(self):
        return ("py3", "none") + tuple(super().get_tag()[2:])


setup(version=project_version(), distclass=native_distribution,
      cmdclass={"build": build_always_py, "build_py": build_with_cmake,
                "bdist_wheel": platform_wheel})
