"""Reads a candump log or Vector ASC file with python-can's own readers and
prints each CAN frame as: ID EXTENDED REMOTE FD LENGTH DATA TIME, an error
frame as: ERROR TIME. TIME is the local clock time ("clock") or the seconds
("seconds") that the reader gives."""
import sys
from datetime import datetime

import can

kind, path = sys.argv[1], sys.argv[2]
if path.endswith(".asc"):
    # Absolute times are the header's date plus each frame's time.
    reader = can.ASCReader(path, relative_timestamp=kind != "clock")
else:
    reader = can.CanutilsLogReader(path)
for message in reader:
    if kind == "clock":
        time = datetime.fromtimestamp(message.timestamp).strftime("%Y-%m-%d %H:%M:%S.%f")
    else:
        time = f"{message.timestamp:.6f}"
    if message.is_error_frame:
        print(f"ERROR {time}")
        continue
    data = "" if message.is_remote_frame else bytes(message.data).hex().upper()
    print(
        f"{message.arbitration_id:X} {int(message.is_extended_id)} {int(message.is_remote_frame)} "
        f"{int(message.is_fd)} {message.dlc} {data} {time}"
    )
