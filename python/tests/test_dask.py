"""Dask DataFrames over several captures, computed on a LocalCluster of two worker processes, equal the
per-capture reads."""
import pandas
import pytest

import morvatix
from conftest import copy_as

distributed = pytest.importorskip("distributed")
import morvatix.dask  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        yield client


def test_records_of_several_captures(client, sample, mixed, cut_short):
    paths = [str(sample), str(mixed), str(cut_short)]
    with pytest.warns(morvatix.SalvageWarning):
        expected = [morvatix.read_records(path, salvage=True, relative=True) for path in paths]
    frame = morvatix.dask.read_records(paths, partition_rows=4000, include_path_column=True, salvage=True,
                                       relative=True)
    # The mixed capture's 20,000 records are split into ranges.
    assert frame.npartitions >= 2 + 2 * 5
    got = client.compute(frame).result()
    assert list(got.dtypes) == list(frame.dtypes)
    pandas.testing.assert_frame_equal(got.drop(columns="path"), pandas.concat(expected))
    assert got["path"].astype(str).tolist() == [path for path, table in zip(paths, expected) for _ in range(len(table))]


def test_records_of_a_glob_in_name_order(client, folder, sample, mixed):
    both = folder / "glob"
    both.mkdir()
    copy_as(sample, both / "sample.DT")
    copy_as(mixed, both / "mixed.DT")
    (both / "notes.txt").write_text("not a capture")
    frame = morvatix.dask.read_records(str(both / "*.DT"), relative=True)
    got = client.compute(frame).result()
    expected = pandas.concat([morvatix.read_records(path, relative=True) for path in (mixed, sample)])
    pandas.testing.assert_frame_equal(got, expected)


def test_signals_of_several_captures(client, sample, mixed, dbc):
    frame = morvatix.dask.read_signals([str(sample), str(mixed)], dbc=[str(dbc)], relative=True)
    assert frame.npartitions == 2
    got = client.compute(frame).result().reset_index(drop=True)
    expected = pandas.concat([morvatix.read_signals(path, dbc=[str(dbc)], relative=True)
                              for path in (sample, mixed)], ignore_index=True)
    for name in got.columns:
        assert got[name].astype(object).where(got[name].notna(), None).tolist() == \
            expected[name].astype(object).where(expected[name].notna(), None).tolist(), name


def test_a_failure_reaches_the_caller(client, folder):
    frame = morvatix.dask.read_records([str(folder / "missing.DT")])
    with pytest.raises(morvatix.CannotOpenError):
        client.compute(frame).result()
