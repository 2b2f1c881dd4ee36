"""DataFrames made of the extension's arrays, without copying them."""
from __future__ import annotations

import io
from typing import Any, List, Sequence, Tuple

import numpy
import pandas

from . import _morvatix

RECORD_COLUMNS: List[str] = _morvatix.record_column_names()

_NULLABLE = {
    numpy.dtype("int8"): pandas.Int8Dtype(),
    numpy.dtype("int16"): pandas.Int16Dtype(),
    numpy.dtype("uint8"): pandas.UInt8Dtype(),
    numpy.dtype("uint32"): pandas.UInt32Dtype(),
}


def _column(made: Tuple[Any, ...]) -> Any:
    shape = made[0]
    if shape == "plain" or shape == "object":
        return made[1]
    if shape == "duration":
        return made[1].view("timedelta64[ns]")
    if shape == "nullable":
        values, missing = made[1], made[2]
        return pandas.arrays.IntegerArray(values, missing.view(bool))
    if shape == "category":
        return pandas.Categorical.from_codes(made[1], categories=made[2])
    raise AssertionError(f"unknown column shape {shape!r}")


def records_frame(columns: Sequence[Tuple[Any, ...]], first_row: int = 0) -> pandas.DataFrame:
    if len(columns) != len(RECORD_COLUMNS):
        raise AssertionError(f"the module made {len(columns)} columns; the CSV has {len(RECORD_COLUMNS)}")
    data = {name: _column(made) for name, made in zip(RECORD_COLUMNS, columns)}
    rows = len(columns[0][1])
    index = pandas.RangeIndex(first_row, first_row + rows)
    return pandas.DataFrame(data, index=index, copy=False)


def empty_records_frame() -> pandas.DataFrame:
    """A frame with no row and every column's type: the Dask meta."""
    return records_frame(_morvatix.empty_record_columns())


# Names, units and labels repeat on every row: categories. `raw` keeps its text (a whole number, or hex digits).
_SIGNALS_TEXT = {"clock": str, "port": "category", "identifier": "category", "message": "category",
                 "signal": "category", "raw": str, "unit": "category", "label": "category"}


def _hex_numbers(column: pandas.Series) -> pandas.Series:
    """`0x123` as 0x123, worked out once per distinct identifier."""
    categories = column.cat.categories
    numbers = numpy.array([int(text, 16) for text in categories], dtype=numpy.int64)
    codes = column.cat.codes.to_numpy()
    return pandas.Series(numbers[codes] if len(categories) else numpy.zeros(len(codes), numpy.int64),
                         index=column.index, name=column.name)


def signals_frame(csv: bytes) -> pandas.DataFrame:
    frame = pandas.read_csv(io.BytesIO(csv), dtype=_SIGNALS_TEXT, keep_default_na=False,
                            na_values={"value": [""], "unit": [""], "label": [""]})
    frame["clock"] = pandas.to_timedelta(frame["clock"])
    frame["identifier"] = _hex_numbers(frame["identifier"])
    return frame


def statistics_frame(csv: bytes) -> pandas.DataFrame:
    return pandas.read_csv(io.BytesIO(csv))
