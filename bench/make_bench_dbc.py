#!/usr/bin/env python3
"""Writes a DBC that describes every standard CAN identifier of the benchmark
captures with four signals of each kind the decoder handles: Intel and
Motorola, unsigned and signed, scaled, and one with a value table."""
import sys

out = [ 'VERSION ""', "", "NS_ :", "", "BS_:", "", "BU_: ECU", ""]
for identifier in range(2048):
    out.append(f"BO_ {identifier} M{identifier}: 8 ECU")
    out.append(' SG_ Speed : 0|16@1+ (0.01,0) [0|655.35] "km/h" ECU')
    out.append(' SG_ Temp : 23|8@0- (0.5,-40) [-100|100] "degC" ECU')
    out.append(' SG_ Count : 24|12@1+ (1,0) [0|4095] "" ECU')
    out.append(' SG_ Gear : 36|4@1+ (1,0) [0|15] "" ECU')
    out.append("")
for identifier in range(2048):
    out.append(f'VAL_ {identifier} Gear 0 "Neutral" 1 "First" 2 "Second" 3 "Third" ;')
sys.stdout.write("\n".join(out) + "\n")
