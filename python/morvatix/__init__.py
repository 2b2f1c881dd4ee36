"""Captures of morvatix read straight into pandas.

``read_records`` gives the records CSV's table, ``read_signals`` the signals
table, ``statistics`` the statistics table; their options mean what the
exporter's options of the same name do. ``morvatix.dask`` reads many captures
into one Dask DataFrame, and ``can.LogReader`` opens ``.DT`` captures through
``morvatix.can_reader``. See docs/python.md.
"""
from __future__ import annotations

import datetime
import os
from typing import Iterable, Optional, Union

import pandas

from . import _morvatix
from ._errors import (CannotOpenError, CannotReadError, CaptureError, DescriptionError, MalformedCaptureError,
                      OptionError, SalvageWarning, UndatedCaptureError, checked)
from ._frames import RECORD_COLUMNS, records_frame, signals_frame, statistics_frame
from ._options import Bound, Ids, exporter_options

__all__ = [
    "read_records", "read_signals", "statistics", "RECORD_COLUMNS", "CaptureError", "CannotOpenError",
    "CannotReadError", "MalformedCaptureError", "UndatedCaptureError", "OptionError", "DescriptionError",
    "SalvageWarning",
]

PathLike = Union[str, "os.PathLike[str]"]
Day = Union[None, str, datetime.date]


def read_records(path: PathLike, *, date: Day = None, relative: bool = False, salvage: bool = False,
                 ids: Ids = None, ports: Union[None, str, Iterable[str]] = None, start: Bound = None,
                 end: Bound = None) -> pandas.DataFrame:
    """The records CSV's table of a capture: a row per record in capture order,
    its columns in the CSV's order (``RECORD_COLUMNS``) with the CSV's values.

    Numbers are numbers: ``time`` float64 seconds since 1970 (or since the
    first record with ``relative``), ``clock`` a timedelta since midnight,
    ``identifier``, ``marks``, ``protected_id``, ``sync`` and ``checksum``
    integers (the CSV's hex), flags 0/1 and ``in1``-``in4`` volts. A field the
    CSV leaves empty is missing (NaN, ``<NA>`` or NaT). ``kind``, ``port``,
    ``type``, ``checksum_type``, ``status`` and ``error_text`` are categorical;
    ``data`` is the hex digits as text.

    date: the capture's day (``"2024-03-01"`` or a ``datetime.date``); by
    default the file's time less the last record's clock. relative: times from
    the first record. salvage: a capture cut short gives the whole records it
    holds, with a ``SalvageWarning``. ids: identifiers and ranges (``"100-1FF,0x7E8"``,
    an int, or a list of them). ports: ``"can"``, ``"lin"`` or both. start and
    end: clock times (``"13:07:05.123"``, ``datetime.time``) or seconds after
    the first record (a number); ``end`` is inclusive.

    Raises CaptureError (a subclass says which failure) with the exporter's message and reason.
    """
    options = exporter_options(date=date, relative=relative, salvage=salvage, ids=ids, ports=ports, start=start,
                               end=end)
    return read_record_range(path, options)


def read_record_range(path: PathLike, options: list, first_row: int = 0,
                      end_row: Optional[int] = None) -> pandas.DataFrame:
    """Rows ``first_row`` up to before ``end_row`` of the table, indexed by their row number (for Dask)."""
    path = os.fspath(path)
    result = checked(_morvatix.read_records(path, options, first_row, end_row if end_row is not None else 2**64 - 1))
    return records_frame(result["columns"], first_row)


def read_signals(path: PathLike, *, dbc: Union[str, Iterable[str]] = (), ldf: Union[str, Iterable[str]] = (),
                 messages: Union[None, str, Iterable[str]] = None, signals: Union[None, str, Iterable[str]] = None,
                 date: Day = None, relative: bool = False, salvage: bool = False, ids: Ids = None,
                 ports: Union[None, str, Iterable[str]] = None, start: Bound = None,
                 end: Bound = None) -> pandas.DataFrame:
    """The signals table: a row per decoded signal value of the frames the DBC
    (``dbc``) and LDF (``ldf``) descriptions describe, with the columns of the
    exporter's signals CSV (time, clock, port, identifier, message, signal,
    raw, value, unit, label). ``messages`` and ``signals`` keep only those
    names. ``time`` is float64 seconds, ``clock`` a timedelta, ``identifier``
    an integer, ``value`` float64, ``raw`` the CSV's text; names, units and
    labels are categorical. Other options as for ``read_records``.

    Raises DescriptionError for a description that cannot be used (FILE:LINE:COLUMN and why)."""
    options = exporter_options(date=date, relative=relative, salvage=salvage, ids=ids, ports=ports, start=start,
                               end=end, dbc=dbc, ldf=ldf, messages=messages, signals=signals)
    if not any(option.startswith(("--dbc=", "--ldf=")) for option in options):
        raise OptionError("read_signals needs at least one description", "give dbc or ldf")
    result = checked(_morvatix.read_signals(os.fspath(path), options))
    return signals_frame(result["csv"])


def statistics(path: PathLike, *, dbc: Union[str, Iterable[str]] = (), ldf: Union[str, Iterable[str]] = (),
               salvage: bool = False, ids: Ids = None, ports: Union[None, str, Iterable[str]] = None,
               start: Bound = None, end: Bound = None) -> pandas.DataFrame:
    """The statistics per port and identifier, as the exporter's ``--stats``
    CSV has them (a row per identifier, then per port, then the capture's
    row); with ``dbc`` or ``ldf`` a last column names each identifier's
    message or frame. Options as for ``read_records``."""
    options = exporter_options(salvage=salvage, ids=ids, ports=ports, start=start, end=end, dbc=dbc, ldf=ldf)
    result = checked(_morvatix.read_statistics(os.fspath(path), options))
    return statistics_frame(result["csv"])
