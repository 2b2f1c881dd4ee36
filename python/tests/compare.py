"""The package's records table against the records CSV the exporter wrote, read by pandas."""
import numpy
import pandas


def csv_text(path) -> pandas.DataFrame:
    # Every field as the text written; an empty field as "".
    return pandas.read_csv(path, dtype=str, keep_default_na=False)


def differences(ours: pandas.DataFrame, csv: pandas.DataFrame) -> list:
    """The columns whose values differ (name and first row), [] when every value is the CSV's."""
    found = []
    if list(ours.columns) != list(csv.columns):
        return [("columns", list(ours.columns), list(csv.columns))]
    if len(ours) != len(csv):
        return [("rows", len(ours), len(csv))]
    for name in csv.columns:
        text = csv[name].to_numpy()
        mine = ours[name]
        empty = text == ""
        if not numpy.array_equal(mine.isna().to_numpy(), empty):
            found.append((name, "empty fields", int(numpy.argmax(mine.isna().to_numpy() != empty))))
            continue
        written, values = text[~empty], mine[~empty]
        if name == "clock":
            expected = pandas.to_timedelta(pandas.Series(written, dtype=object)).to_numpy()
            same = values.to_numpy() == expected
        elif name == "data" or values.dtype.name == "category":
            same = values.astype(str).to_numpy() == written
        elif any(str(each).startswith("0x") for each in written[:1]):
            same = values.astype("int64").to_numpy() == numpy.array([int(each, 16) for each in written], dtype="int64")
        else:
            same = values.astype("float64").to_numpy() == written.astype("float64")
        if not numpy.all(same):
            found.append((name, "values", int(numpy.argmin(same))))
    return found
