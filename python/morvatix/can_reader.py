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
        count = len(read["time"])
        arrays = (read["time"], read["identifier"], read["flags"], read["dlc"], read["data"], read["ends"])
        if _HAS_KNOWN_SLOTS:
            for first in range(0, count, _CHUNK):
                yield from _morvatix.make_messages(can.Message, *arrays, first, min(first + _CHUNK, count))
        else:
            yield from _through_init(*arrays)
        self.stop()


# The slots Message.__init__ sets: messages are made in C++ only when the installed python-can has exactly these.
_KNOWN_SLOTS = {"timestamp", "arbitration_id", "is_extended_id", "is_remote_frame", "is_error_frame", "channel",
                "dlc", "data", "is_fd", "is_rx", "bitrate_switch", "error_state_indicator", "__weakref__"}
_HAS_KNOWN_SLOTS = set(getattr(can.Message, "__slots__", ())) == _KNOWN_SLOTS
# Few at a time: the memory of one batch of messages is used again for the next, not given back and faulted in anew.
_CHUNK = 256


def _through_init(time: Any, identifier: Any, flags: Any, dlc: Any, data: Any, ends: Any) -> Iterator[can.Message]:
    payloads = data.tobytes()
    start = 0
    for stamp, ident, bits, length, end in zip(time.tolist(), identifier.tolist(), flags.tolist(), dlc.tolist(),
                                               ends.tolist()):
        if bits & _ERROR:
            yield can.Message(timestamp=stamp, is_error_frame=True)
        else:
            yield can.Message(timestamp=stamp, arbitration_id=ident, is_extended_id=bool(bits & _EXTENDED),
                              is_remote_frame=bool(bits & _REMOTE), channel="can0", dlc=length,
                              data=bytearray(payloads[start:end]), is_fd=bool(bits & _FD))
        start = end
