"""Makes the build's package importable, and names what the tests need from
the build: the ctest registration sets these variables; run by hand, tests
that need one that is unset are skipped, and the qorl_core that the
interpreter finds is the one tested (an installed package, say).

    QORL_PYTHON_PACKAGE       the folder that holds the build's package qorl_core
    QORL_DEMO                 the qorl-demo program, whose outputs are the C results
    QORL_DEMO_DATA            tests/demo/data
    QORL_STAND_IN_SATURATED   stand-in libraries reporting the largest stream size
    QORL_STAND_IN_EXACT_MAX
"""
import os
import sys
from pathlib import Path

import pytest

if os.environ.get("QORL_PYTHON_PACKAGE"):
    sys.path.insert(0, os.environ["QORL_PYTHON_PACKAGE"])


def _path_from(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set")
    return Path(value)


@pytest.fixture(scope="session")
def demo():
    return _path_from("QORL_DEMO")


@pytest.fixture(scope="session")
def demo_data():
    return _path_from("QORL_DEMO_DATA")


@pytest.fixture(scope="session")
def saturated_library():
    return _path_from("QORL_STAND_IN_SATURATED")


@pytest.fixture(scope="session")
def exact_max_library():
    return _path_from("QORL_STAND_IN_EXACT_MAX")
