"""Builds the Python package qorl_core with CMake (pyproject.toml has the rest).

CMake builds the shared library and the compiled module qorl_core._core for
the interpreter that runs this build, and installs its `python` component
into the wheel's tree: qorl_core/__init__.py, qorl_core/_version.py, the
module, and the library itself beside them (QORL_PYTHON_LIBRARY=copy). The
version is the CMake project's. Nothing is downloaded.

What the build needs, checked first so that a missing one stops the build
with its name: setuptools and wheel (for the wheel that pip installs), numpy
and the interpreter's development files (the module is compiled against
both), a C++ compiler, and CMake 3.25 or later.

Environment: CMAKE (the cmake program), CMAKE_BUILD_PARALLEL_LEVEL (jobs),
QORL_CMAKE_ARGS (more configure arguments, split at spaces).
"""
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Command, setup
from setuptools.command.build import build
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = Path(__file__).resolve().parent

def missing_dependencies():
    """The build dependencies this interpreter lacks, each with where it comes from."""
    missing = []
    # setuptools before 70.1 makes wheels with the package wheel's command.
    needs_wheel = importlib.util.find_spec("setuptools.command.bdist_wheel") is None
    for module, debian in (("wheel", "python3-wheel"), ("numpy", "python3-numpy")):
        if importlib.util.find_spec(module) is None and (module != "wheel" or needs_wheel):
            missing.append(f"the Python package '{module}' (Debian: {debian})")
    if not (Path(sysconfig.get_paths()["include"]) / "Python.h").exists():
        missing.append(f"the development files of {sys.executable}, Python.h "
                       f"(Debian: python3-dev)")
    if shutil.which(os.environ.get("CMAKE", "cmake")) is None:
        missing.append("CMake 3.25 or later, the program 'cmake' (Debian: cmake)")
    return missing


def check_dependencies():
    missing = missing_dependencies()
    if missing:
        sys.exit("qorl_core's build needs, in the environment that runs it: "
                 + "; ".join(missing) + ". With a package index, `pip install .` without "
                 "--no-build-isolation fetches the Python packages; offline on Debian, install "
                 "the packages named and make the environment with `python3 -m venv "
                 "--system-site-packages`, whose interpreter sees them.")


def project_version():
    text = (HERE / "CMakeLists.txt").read_text()
    return re.search(r"project\(qorl_core\s+VERSION\s+([0-9][0-9.]*)", text).group(1)


class build_with_cmake(build_py):
    """Puts the package into the build tree through CMake's install."""

    def run(self):
        check_dependencies()
        cmake = os.environ.get("CMAKE", "cmake")
        build_dir = Path(self.get_finalized_command("build").build_temp).resolve() / "cmake"
        package_root = Path(self.build_lib).resolve()
        configure = [cmake, "-S", str(HERE), "-B", str(build_dir),
                     "-DCMAKE_BUILD_TYPE=Release",
                     "-DQORL_BUILD_TESTS=OFF", "-DQORL_BUILD_EXAMPLES=OFF",
                     "-DQORL_BUILD_BENCH=OFF", "-DQORL_INSTALL=ON",
                     f"-DQORL_PYTHON={sys.executable}",
                     "-DQORL_PYTHON_LIBRARY=copy",
                     f"-DQORL_INSTALL_PYTHONDIR={package_root}"]
        if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        configure += os.environ.get("QORL_CMAKE_ARGS", "").split()
        cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(cores or 1))
        for command in (configure,
                        [cmake, "--build", str(build_dir), "--target", "qorl_core_python",
                         "-j", jobs],
                        [cmake, "--install", str(build_dir), "--component", "python"]):
            self.announce(" ".join(command), level=2)
            subprocess.run(command, check=True)
        if not list((package_root / "qorl_core").glob("_core*")):
            sys.exit(f"qorl_core's build installed no compiled module into {package_root}")


class build_always_py(build):
    """build_py runs although the source tree names no package."""

    sub_commands = [("build_py", None)] + [c for c in build.sub_commands if c[0] != "build_py"]


class native_distribution(Distribution):
    """A package with a compiled module: built and installed per interpreter
    and platform, and its wheel tagged so (cp311-cp311-linux_x86_64, say)."""

    def has_ext_modules(self):
        return True


class no_editable(Command):
    """Editable installs are refused: the package's files are made by the
    CMake build (the compiled module, the library beside it), so a package
    that points at the source tree would have nothing to import."""

    user_options = [(option, None, "") for option in
                    ("dist-dir=", "dist-info-dir=", "mode=", "install-dir=", "egg-path=",
                     "multi-version", "exclude-scripts", "always-copy", "user", "no-deps",
                     "uninstall")]

    def initialize_options(self):
        for option, _, _ in self.user_options:
            setattr(self, option.rstrip("=").replace("-", "_"), None)

    def finalize_options(self):
        pass

    def run(self):
        sys.exit("qorl_core cannot be installed in editable mode (pip install -e): its module "
                 "is compiled and its library built by CMake, so the source tree holds "
                 "nothing to import. Install it with `pip install .` (again after a change), "
                 "or build it in the tree (cmake --preset release && cmake --build --preset "
                 "release) and import it with PYTHONPATH=build/release/python/package.")


# Checked before setuptools looks for the commands a build needs (a missing
# wheel would otherwise show as "invalid command 'bdist_wheel'").
BUILD_COMMANDS = {"bdist_wheel", "build", "build_py", "install", "dist_info"}
if BUILD_COMMANDS & set(sys.argv[1:]):
    check_dependencies()

setup(version=project_version(), distclass=native_distribution,
      cmdclass={"build": build_always_py, "build_py": build_with_cmake,
                "editable_wheel": no_editable, "develop": no_editable})
