"""The keyword options of the readers as the exporter's command-line options,
so that they mean what the exporter's do and are refused in its words."""
from __future__ import annotations

import datetime
from typing import Iterable, List, Optional, Union

Ids = Union[None, str, int, Iterable[Union[int, str]]]
Bound = Union[None, str, float, int, datetime.time]


def _identifiers(ids: Ids) -> str:
    if isinstance(ids, str):
        return ids
    if isinstance(ids, int):
        return f"{ids:X}"
    return ",".join(f"{each:X}" if isinstance(each, int) else str(each) for each in ids)


def _bound(value: Bound) -> str:
    # A number is seconds after the first record (the exporter's "+12.5"); a time or text is a clock time.
    if isinstance(value, bool):
        raise TypeError("start and end are clock times or seconds, not bool")
    if isinstance(value, (int, float)):
        return f"+{value:.6f}"
    if isinstance(value, datetime.time):
        return value.isoformat()
    return str(value)


def exporter_options(
    *,
    date: Union[None, str, datetime.date] = None,
    relative: bool = False,
    salvage: bool = False,
    ids: Ids = None,
    ports: Union[None, str, Iterable[str]] = None,
    start: Bound = None,
    end: Bound = None,
    dbc: Iterable[str] = (),
    ldf: Iterable[str] = (),
    messages: Optional[Iterable[str]] = None,
    signals: Optional[Iterable[str]] = None,
) -> List[str]:
    options: List[str] = []
    if date is not None:
        options.append(f"--date={date.isoformat() if isinstance(date, datetime.date) else date}")
    if relative:
        options.append("--relative")
    if salvage:
        options.append("--salvage")
    if ids is not None:
        options.append(f"--ids={_identifiers(ids)}")
    if ports is not None:
        options.append(f"--ports={ports if isinstance(ports, str) else ','.join(ports)}")
    if start is not None:
        options.append(f"--from={_bound(start)}")
    if end is not None:
        options.append(f"--until={_bound(end)}")
    for path in ([dbc] if isinstance(dbc, str) else dbc):
        options.append(f"--dbc={path}")
    for path in ([ldf] if isinstance(ldf, str) else ldf):
        options.append(f"--ldf={path}")
    if messages is not None:
        options.append(f"--messages={messages if isinstance(messages, str) else ','.join(messages)}")
    if signals is not None:
        options.append(f"--signals={signals if isinstance(signals, str) else ','.join(signals)}")
    return options
