"""A python-can reader of captures, registered for the ``.dt`` suffix under the
entry-point group ``can.io.message_reader``: ``can.LogReader("run.DT")``,
``python3 -m can.logconvert run.DT run.blf`` and ``python3 -m can.player
run.DT`` read captures as they read the candump log export of the same
capture. It yields the CAN frames and the overruns (as error frames) in
capture order, with the log's values; LIN frames and input records are not CAN
messages and are left out, as the log leaves them out."""
from __future__ import annotations

import os
from typing import Any, Iterator, Union

import can
from can.io.generic import MessageReader

from ._errors import checked
from ._options import exporter_options
from . import _morvatix

_EXTENDED, _REMOTE, _FD, _ERROR = 1, 2, 4, 8


class CaptureReader(MessageReader):
    """Iterates over the can.Message of a capture. ``file`` is its path (or an
    open file with a ``name``). Keyword options as for ``morvatix.read_records``
    (``date``, ``relative``, ``salvage``, ``ids``, ``start``, ``end``); the
    channel is ``"can0"``, as in the log."""

    def __init__(self, file: Union[str, "os.PathLike[str]", Any], *args: Any, **options: Any) -> None:
        self.path = os.fspath(file if not hasattr(file, "read") else file.name)
        if hasattr(file, "close"):
            file.close()
        self.options = exporter_options(**options)
        super().__init__(None)

    def __iter__(self) -> Iterator[can.Message]:
        read = checked(_morvatix.read_messages(self.path, self.options))
        data = read["data"].tobytes()
        message = can.Message
        start = 0
        for time, identifier, flags, dlc, end in zip(read["time"].tolist(), read["identifier"].tolist(),
                                                     read["flags"].tolist(), read["dlc"].tolist(),
                                                     read["ends"].tolist()):
            if flags & _ERROR:
                yield message(timestamp=time, is_error_frame=True)
            else:
                # Positional, in Message's order: the constructor's fastest call.
                yield message(time, identifier, bool(flags & _EXTENDED), bool(flags & _REMOTE), False, "can0", dlc,
                              bytearray(data[start:end]), bool(flags & _FD))
            start = end
        self.stop()
