"""Failures raise CaptureError subclasses with the exporter's message and reason."""
import os

import pytest

import morvatix
from conftest import copy_as


def test_failures_carry_the_exporters_words(exporter, folder, mixed, sample):
    undated = copy_as(sample, folder / "undated.DT")
    os.utime(undated, (0, 0))  # 1970: the file's time gives no day
    garbage = folder / "garbage.DT"
    garbage.write_bytes(b"not a capture at all, only text" * 4)
    cut = folder / "refused.DT"
    cut.write_bytes(mixed.read_bytes()[:-20])
    (folder / "a-folder.DT").mkdir(exist_ok=True)
    cases = [
        (folder / "missing.DT", morvatix.CannotOpenError),
        (folder / "a-folder.DT", morvatix.CannotOpenError),
        (garbage, morvatix.MalformedCaptureError),
        (cut, morvatix.MalformedCaptureError),
        (undated, morvatix.UndatedCaptureError),
    ]
    for path, kind in cases:
        status, console = exporter(str(path), str(folder / "out.csv"))
        assert status not in (0, 3), console
        with pytest.raises(kind) as raised:
            morvatix.read_records(path)
        error = raised.value
        assert isinstance(error, morvatix.CaptureError)
        assert error.message in console, (error.message, console)
        assert error.reason and f"Reason: {error.reason}" in console, (error.reason, console)


@pytest.mark.parametrize("options,argument", [
    ({"ids": "12G"}, ["--ids", "12G"]),
    ({"ports": "can,bus"}, ["--ports", "can,bus"]),
    ({"start": "25:00"}, ["--from", "25:00"]),
    ({"date": "2024-02-30"}, ["--date", "2024-02-30"]),
])
def test_refused_options_say_what_the_exporter_says(exporter, sample, options, argument):
    status, console = exporter(*argument, str(sample), "out.csv")
    assert status != 0
    with pytest.raises(morvatix.OptionError) as raised:
        morvatix.read_records(sample, **options)
    assert raised.value.message in console
    assert isinstance(raised.value, ValueError)


def test_broken_description_names_its_place(folder, sample):
    broken = folder / "broken.dbc"
    broken.write_text('VERSION ""\n\nBO_ 291 Engine 8 ECU\n')
    with pytest.raises(morvatix.DescriptionError) as raised:
        morvatix.read_signals(sample, dbc=[str(broken)])
    assert str(broken) + ":3:" in raised.value.message


def test_signals_need_a_description(sample):
    with pytest.raises(morvatix.OptionError):
        morvatix.read_signals(sample)
