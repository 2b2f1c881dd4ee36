"""read_records, read_signals and statistics give the exporter's tables, value for value."""
import warnings

import numpy
import pandas
import pytest

import morvatix
from compare import csv_text, differences

# (capture fixture, keyword options, the exporter's options)
CASES = [
    ("sample", {}, []),
    ("sample", {"relative": True}, ["--relative"]),
    ("sample", {"date": "2024-02-29"}, ["--date", "2024-02-29"]),
    ("sample", {"ports": "lin"}, ["--ports", "lin"]),
    ("sample", {"ids": [0x123, "7E0-7FF"]}, ["--ids", "123,7E0-7FF"]),
    ("mixed", {}, []),
    ("mixed", {"relative": True, "start": 0.25, "end": 0.5}, ["--relative", "--from", "+0.25", "--until", "+0.5"]),
    ("mixed", {"ports": ["can"], "ids": "0-3FF"}, ["--ports", "can", "--ids", "0-3FF"]),
    ("mixed", {"start": "10:00:01", "end": "10:00:02.5"}, ["--from", "10:00:01", "--until", "10:00:02.5"]),
]


@pytest.mark.parametrize("capture,options,arguments", CASES)
def test_records_equal_the_csv_export(request, exporter, capture, options, arguments):
    path = request.getfixturevalue(capture)
    csv = exporter.export(path, ".csv", *arguments)
    ours = morvatix.read_records(path, **options)
    assert len(ours) > 0
    assert differences(ours, csv_text(csv)) == []


def test_numbers_are_numbers(sample):
    table = morvatix.read_records(sample)
    assert table["time"].dtype == numpy.float64
    assert table["clock"].dtype.kind == "m"
    for name in ("record_kind", "identifier", "extended", "dlc", "length", "marks", "checksum", "cut_short"):
        assert pandas.api.types.is_integer_dtype(table[name].dtype), name
    assert [name for name in table.columns if table[name].dtype == object] == ["data"]
    assert list(table.columns) == morvatix.RECORD_COLUMNS


def test_salvaged_capture_warns_what_was_kept(exporter, cut_short, mixed):
    status, console = exporter("--salvage", str(cut_short), str(exporter.folder / "cut.csv"))
    assert status == 3
    with pytest.warns(morvatix.SalvageWarning) as caught:
        ours = morvatix.read_records(cut_short, salvage=True)
    note = str(caught[0].message)
    assert note.startswith("Salvaged") and note in console
    assert 0 < len(ours) < len(morvatix.read_records(mixed))
    assert differences(ours, csv_text(exporter.folder / "cut.csv")) == []


def test_every_corpus_capture_reads_as_it_exports(exporter, corpus):
    """Captures well-formed and broken: each either reads as its CSV or fails with the exporter's message."""
    compared = failed = 0
    for path in corpus:
        output = exporter.folder / "corpus.csv"
        status, console = exporter("--salvage", "--date", "2024-01-02", str(path), str(output))
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                ours = morvatix.read_records(path, salvage=True, date="2024-01-02")
        except morvatix.CaptureError as error:
            assert status not in (0, 3), (path.name, str(error))
            assert error.message in console and error.reason in console, (path.name, str(error), console)
            failed += 1
            continue
        assert status in (0, 3), (path.name, console)
        assert differences(ours, csv_text(output)) == [], path.name
        compared += 1
    assert compared > 0 and failed > 0


@pytest.mark.parametrize("capture,options,arguments", [
    ("sample", {}, []),
    ("mixed", {"relative": True, "signals": ["Speed", "Gear"]}, ["--relative", "--signals", "Speed,Gear"]),
])
def test_signals_equal_the_signals_export(request, exporter, dbc, capture, options, arguments):
    path = request.getfixturevalue(capture)
    csv = exporter.export(path, ".csv", "--dbc", str(dbc), *arguments)
    ours = morvatix.read_signals(path, dbc=[str(dbc)], **options)
    written = pandas.read_csv(csv, dtype=str, keep_default_na=False)
    assert list(ours.columns) == list(written.columns)
    assert len(ours) == len(written) > 0
    assert ours["time"].tolist() == written["time"].astype(float).tolist()
    assert (ours["clock"] == pandas.to_timedelta(written["clock"])).all()
    assert ours["identifier"].tolist() == [int(text, 16) for text in written["identifier"]]
    for name in ("port", "message", "signal", "raw"):
        assert ours[name].astype(str).tolist() == written[name].tolist(), name
    for name in ("unit", "label"):
        assert ours[name].astype(object).where(ours[name].notna(), "").tolist() == written[name].tolist(), name
    assert ours["value"].tolist() == written["value"].astype(float).tolist()


@pytest.mark.parametrize("descriptions", [False, True])
def test_statistics_equal_the_statistics_export(exporter, mixed, dbc, descriptions):
    arguments = ["--dbc", str(dbc)] if descriptions else []
    csv = exporter.export(mixed, ".csv", "--stats", *arguments)
    ours = morvatix.statistics(mixed, dbc=[str(dbc)] if descriptions else ())
    pandas.testing.assert_frame_equal(ours, pandas.read_csv(csv))
    assert (ours["frames"] > 0).all()
    if descriptions:
        assert set(ours["message"].dropna()) == {"Engine", "Fd"}
