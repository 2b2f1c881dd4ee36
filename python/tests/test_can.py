"""python-can opens captures through the registered reader as it opens their candump log export."""
import subprocess
import sys

import can
import pytest

from conftest import copy_as

FIELDS = ("timestamp", "arbitration_id", "is_extended_id", "is_remote_frame", "is_error_frame", "channel", "dlc",
          "data", "is_fd", "is_rx", "bitrate_switch", "error_state_indicator")


def fields(message: can.Message) -> tuple:
    return tuple(getattr(message, name) for name in FIELDS)


@pytest.mark.parametrize("capture,options", [("sample", []), ("mixed", []), ("mixed", ["--relative"])])
def test_log_reader_on_a_capture_equals_it_on_the_log(request, exporter, folder, capture, options):
    path = request.getfixturevalue(capture)
    log = exporter.export(path, ".log", *options)
    # Upper-case suffix, as captures are named: python-can lower-cases it to find the reader.
    upper = copy_as(path, folder / f"{capture}-run.DT")
    keywords = {"relative": True} if options else {}
    ours = [fields(message) for message in can.LogReader(str(upper), **keywords)]
    theirs = [fields(message) for message in can.LogReader(str(log))]
    assert len(ours) == len(theirs) > 0
    assert ours == theirs
    assert any(message[4] for message in ours), "no overrun came as an error frame"


def test_logconvert_writes_what_the_capture_holds(exporter, folder, sample):
    capture = copy_as(sample, folder / "convert.DT")
    blf = folder / "convert.blf"
    subprocess.run([sys.executable, "-m", "can.logconvert", str(capture), str(blf)], check=True)
    # BLF keeps times to the microsecond and no channel names: compare what it keeps.
    kept = ("arbitration_id", "is_extended_id", "is_remote_frame", "is_error_frame", "dlc", "data", "is_fd")
    written = [tuple(getattr(m, name) for name in kept) for m in can.LogReader(str(blf))]
    read = [tuple(getattr(m, name) for name in kept) for m in can.LogReader(str(capture))]
    assert written == read and len(read) > 0


def test_player_replays_a_capture(folder, sample):
    capture = copy_as(sample, folder / "play.DT")
    run = subprocess.run([sys.executable, "-m", "can.player", "-i", "virtual", "--ignore-timestamps",
                          "--error-frames", "-v", str(capture)], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.count("can0") + run.stderr.count("can0") > 0
