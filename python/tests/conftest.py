"""Fixtures: captures written by the project's own tools, and the exporter whose
outputs the package's values are compared with. MORVATIX_TOOLS names the
build folder that holds morvatix-export, tests/make-sample-capture and
bench/make-bench-capture."""
import os
import pathlib
import shutil
import subprocess

import pytest


def _tools() -> pathlib.Path:
    folder = os.environ.get("MORVATIX_TOOLS")
    if not folder:
        pytest.skip("MORVATIX_TOOLS names no build folder with morvatix-export")
    return pathlib.Path(folder)


def _tool(name: str) -> pathlib.Path:
    tools = _tools()
    for candidate in (tools / name, tools / "tests" / name, tools / "bench" / name):
        if candidate.is_file():
            return candidate
    pytest.fail(f"{name} is not in {tools}")


class Exporter:
    """Runs morvatix-export; gives its status and console text."""

    def __init__(self, program: pathlib.Path, folder: pathlib.Path) -> None:
        self.program = program
        self.folder = folder

    def __call__(self, *arguments: str):
        run = subprocess.run([str(self.program), *arguments], cwd=self.folder, capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def export(self, capture: pathlib.Path, suffix: str, *options: str) -> pathlib.Path:
        output = self.folder / f"{capture.stem}-{abs(hash(options))}{suffix}"
        status, console = self(*options, str(capture), str(output))
        assert status in (0, 3), console
        return output


@pytest.fixture(scope="session")
def folder(tmp_path_factory) -> pathlib.Path:
    return tmp_path_factory.mktemp("captures")


@pytest.fixture(scope="session")
def exporter(folder) -> Exporter:
    return Exporter(_tool("morvatix-export"), folder)


@pytest.fixture(scope="session")
def sample(folder) -> pathlib.Path:
    """The example capture: every kind of record, LIN frames with each finding, CAN FD, remote frames."""
    path = folder / "sample.DT"
    subprocess.run([str(_tool("make-sample-capture")), str(path)], check=True)
    return path


@pytest.fixture(scope="session")
def mixed(folder) -> pathlib.Path:
    """20,000 records of CAN, CAN FD, LIN, input records and overruns."""
    path = folder / "mixed.DT"
    subprocess.run([str(_tool("make-bench-capture")), "20000", str(path)], check=True)
    return path


@pytest.fixture(scope="session")
def cut_short(folder, mixed) -> pathlib.Path:
    """The mixed capture without its last 20 bytes: the last record is cut short."""
    path = folder / "cut.DT"
    data = mixed.read_bytes()
    path.write_bytes(data[:-20])
    return path


@pytest.fixture(scope="session")
def corpus() -> list:
    """The conversion fuzzer's corpus: captures well-formed and not."""
    folder = pathlib.Path(__file__).resolve().parents[2] / "fuzz" / "corpus"
    if not folder.is_dir():
        pytest.skip("no fuzz/corpus beside the package")
    return sorted(folder.iterdir())


SIGNALS_DBC = """VERSION ""

BS_:

BU_: ECU Tester

BO_ 291 Engine: 8 ECU
 SG_ Speed : 0|16@1+ (0.01,0) [0|655.35] "km/h" Tester
 SG_ Gear : 16|4@1+ (1,0) [0|15] "" Tester
 SG_ Temp : 31|8@0- (0.5,-40) [-100|100] "degC" Tester

BO_ 2028 Fd: 64 ECU
 SG_ Word : 0|32@1+ (1,0) [0|0] "" Tester

VAL_ 291 Gear 0 "Neutral" 3 "Third, top" ;
"""


@pytest.fixture(scope="session")
def dbc(folder):
    path = folder / "car.dbc"
    path.write_text(SIGNALS_DBC)
    return path


def copy_as(source: pathlib.Path, target: pathlib.Path) -> pathlib.Path:
    shutil.copyfile(source, target)
    return target
