"""Failures of a read, as exceptions carrying the exporter's words."""
from __future__ import annotations

import warnings
from typing import Any, Dict


class CaptureError(Exception):
    """A capture could not be read. ``message`` is the exporter's message
    ("Cannot open file "run.DT""), ``reason`` its reason (may be empty)."""

    def __init__(self, message: str, reason: str = "") -> None:
        super().__init__(f"{message}: {reason}" if reason else message)
        self.message = message
        self.reason = reason


class CannotOpenError(CaptureError, FileNotFoundError):
    """The capture is missing, not permitted, or a folder."""


class CannotReadError(CaptureError, OSError):
    """The capture could not be measured or read, or is too large to be one."""


class MalformedCaptureError(CaptureError):
    """The capture breaks a rule of its container or settings; ``reason`` says which."""


class UndatedCaptureError(CaptureError):
    """No ``date`` was given and the file's time gives no day; pass ``date`` or ``relative=True``."""


class OptionError(CaptureError, ValueError):
    """An option was refused, in the exporter's words (as for its command-line option)."""


class DescriptionError(CaptureError, ValueError):
    """A DBC or LDF description could not be used: FILE:LINE:COLUMN and what was expected."""


class SalvageWarning(UserWarning):
    """A capture cut short was read with ``salvage=True``: what was wrong and what was kept."""


_BY_OUTCOME = {
    "cannot_open": CannotOpenError,
    "cannot_read": CannotReadError,
    "malformed": MalformedCaptureError,
    "undated": UndatedCaptureError,
    "usage": OptionError,
    "description": DescriptionError,
}


def checked(result: Dict[str, Any]) -> Dict[str, Any]:
    """The result of the extension, or its failure raised; the notes of a
    salvaged capture are warned."""
    if result["outcome"] != "converted":
        raise _BY_OUTCOME.get(result["outcome"], CaptureError)(result["message"], result["reason"])
    for note in result["notes"]:
        warnings.warn(note, SalvageWarning if note.startswith("Salvaged") else UserWarning, stacklevel=3)
    return result
