"""Many captures as one Dask DataFrame: each capture is one or more partitions
(a large one split into ranges of records), read where the partition is
computed, so a ``distributed`` cluster whose workers see the captures (a shared
folder) reads them in parallel. See docs/python.md."""
from __future__ import annotations

import glob
import math
import os
from typing import Any, Iterable, List, Tuple, Union

import dask.dataframe
import pandas

from . import read_record_range, read_signals as _read_signals
from ._frames import empty_records_frame, signals_frame
from ._options import exporter_options

Paths = Union[str, "os.PathLike[str]", Iterable[Union[str, "os.PathLike[str]"]]]

# Rows per partition at most: about 180 MB of DataFrame.
DEFAULT_PARTITION_ROWS = 1_000_000
_SLOT_BYTES = 32  # a record takes one slot or more


def capture_paths(paths_or_glob: Paths) -> List[str]:
    """The captures named, a glob pattern expanded (sorted); a name that matches nothing is kept as
    given, so that reading it raises CannotOpenError."""
    given = [paths_or_glob] if isinstance(paths_or_glob, (str, os.PathLike)) else list(paths_or_glob)
    paths: List[str] = []
    for each in given:
        name = os.fspath(each)
        matched = sorted(glob.glob(name)) if glob.has_magic(name) else []
        paths.extend(matched or [name])
    if not paths:
        raise ValueError("no capture given")
    return paths


def _record_ranges(path: str, partition_rows: int) -> List[Tuple[str, int, int]]:
    # The file's size bounds its records; ranges past the last record come out empty.
    try:
        most = os.path.getsize(path) // _SLOT_BYTES
    except OSError:
        most = 0
    parts = max(1, math.ceil(most / partition_rows))
    return [(path, part * partition_rows, (part + 1) * partition_rows if part + 1 < parts else 2**64 - 1)
            for part in range(parts)]


def _with_path(frame: pandas.DataFrame, path: str, paths: List[str], column: str) -> pandas.DataFrame:
    frame[column] = pandas.Categorical([path] * len(frame), categories=paths)
    return frame


def _records_part(part: Tuple[str, int, int], options: List[str], paths: List[str],
                  path_column: Union[None, str]) -> pandas.DataFrame:
    path, first, end = part
    frame = read_record_range(path, options, first, end)
    return _with_path(frame, path, paths, path_column) if path_column else frame


def read_records(paths_or_glob: Paths, *, partition_rows: int = DEFAULT_PARTITION_ROWS,
                 include_path_column: Union[bool, str] = False, **options: Any) -> dask.dataframe.DataFrame:
    """``morvatix.read_records`` of every capture as one Dask DataFrame, in
    the order of the paths: at least one partition per capture, a capture of
    more than ``partition_rows`` records split into ranges of that many. The
    index of a row is its row number in its capture. ``include_path_column``
    adds a categorical column (``"path"``, or the name given) with each row's
    capture. ``options`` are those of ``morvatix.read_records``."""
    paths = capture_paths(paths_or_glob)
    arguments = exporter_options(**options)
    path_column = ("path" if include_path_column is True else include_path_column) or None
    meta = empty_records_frame()
    if path_column:
        meta = _with_path(meta, "", paths, path_column)
    parts = [part for path in paths for part in _record_ranges(path, partition_rows)]
    return dask.dataframe.from_map(_records_part, parts, args=(arguments, paths, path_column), meta=meta,
                                   label="morvatix-read-records", enforce_metadata=False)


def _signals_part(path: str, options: dict, paths: List[str], path_column: Union[None, str]) -> pandas.DataFrame:
    frame = _read_signals(path, **options)
    return _with_path(frame, path, paths, path_column) if path_column else frame


_SIGNALS_HEADER = b"time,clock,port,identifier,message,signal,raw,value,unit,label\r\n"


def read_signals(paths_or_glob: Paths, *, include_path_column: Union[bool, str] = False,
                 **options: Any) -> dask.dataframe.DataFrame:
    """``morvatix.read_signals`` of every capture as one Dask DataFrame, a
    partition per capture; ``options`` as for ``morvatix.read_signals``
    (``dbc``, ``ldf``, ... : the description files must be readable where the
    partitions are computed)."""
    paths = capture_paths(paths_or_glob)
    exporter_options(**options)  # refuses an unknown keyword here rather than on a worker
    path_column = ("path" if include_path_column is True else include_path_column) or None
    meta = signals_frame(_SIGNALS_HEADER)
    if path_column:
        meta = _with_path(meta, "", paths, path_column)
    return dask.dataframe.from_map(_signals_part, paths, args=(options, paths, path_column), meta=meta,
                                   label="morvatix-read-signals", enforce_metadata=False)
