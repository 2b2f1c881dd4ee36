"""Reads an export's CSV with pandas and prints what other readers give for the
same records, so that a test can compare them line by line:
  kind KIND COUNT                        rows of each kind
  can (SECONDS) can0 ID#DATA            a CAN row as candump would log it
  lin SECONDS PID CHECKSUM TYPE ERRORS DATA   a LIN row as tshark shows the LIN link type
  input IN1 IN2 IN3 IN4                  an input record's values in volts
"""
import sys

import pandas

rows = pandas.read_csv(sys.argv[1], dtype={"data": str, "marks": str})

for kind, count in rows.groupby("kind").size().items():
    print(f"kind {kind} {count}")
print(f"kind cut_short {int(rows['cut_short'].sum())}")


def hex_or_empty(value):
    return "" if pandas.isna(value) else value


for row in rows.itertuples():
    if row.cut_short == 1:
        continue
    data = hex_or_empty(row.data)
    if row.kind == "can":
        identifier = int(row.identifier, 16)
        width = 8 if row.extended == 1 else 3
        if row.remote == 1:
            requested = min(int(row.dlc), 8)
            payload = "R" + (str(requested) if requested != 0 else "")
        elif row.fd == 1:
            # The FD payload on the bus, padded with zeros to its CAN FD length.
            padded = next(size for size in (0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64)
                          if size >= len(data) // 2)
            payload = "#0" + data + "00" * (padded - len(data) // 2)
        else:
            payload = data[:16]
        print(f"can ({row.time:.6f}) can0 {identifier:0{width}X}#{payload}")
    elif row.kind == "lin":
        # The link type's error bits, from the findings the report shows.
        errors = (1 if row.no_response == 1 else 0) \
            | (2 if row.sync_error == 1 or row.error_flag == 1
               or (row.length_mismatch == 1 and row.no_response != 1) else 0) \
            | (4 if row.parity_error == 1 else 0) | (8 if row.checksum_error == 1 else 0) \
            | (16 if pandas.isna(row.protected_id) else 0)
        types = {"classic": 1, "enhanced": 2}
        protected = 0 if pandas.isna(row.protected_id) else int(row.protected_id, 16)
        checksum = 0 if pandas.isna(row.checksum) else int(row.checksum, 16)
        kind = 0 if pandas.isna(row.checksum_type) else types.get(row.checksum_type, 0)
        print(f"lin {row.time:.6f} 0x{protected:02x} 0x{checksum:02x} {kind} 0x{errors:02x} {data.lower()}")
    elif row.kind == "input":
        print(f"input {row.in1:.2f} {row.in2:.2f} {row.in3:.2f} {row.in4:.2f}")
