#!/usr/bin/env python3
"""Writes lb480_example.csv: four hours of a four-channel field logger, one sample every
10 seconds on the morning of 5 March 2025, in the logger's CSV form

    2025-03-05T08:00:00.000,G,12.412V,14.873V,0.061V,1.234V

Channels: 1 battery voltage, 2 solar panel voltage, 3 temperature sensor output
(10 mV per degree Celsius), 4 wind sensor output (0 to 5 V). The logger was off for twelve
minutes (no lines from 09:40 to 09:52) and wrote two event lines (marker E) that readers
skip. The output is the same on every run: the noise comes from a seeded generator.
"""
import math
import random
import sys

START = 8 * 3600          # 08:00:00, seconds of the day
END = 12 * 3600           # up to 12:00:00
STEP = 10                 # seconds between samples
OFF = (9 * 3600 + 40 * 60, 9 * 3600 + 52 * 60)
EVENTS = {9 * 3600 + 40 * 60 - 10: "E", 9 * 3600 + 52 * 60: "E"}


def stamp(t):
    return "2025-03-05T%02d:%02d:%02d.000" % (t // 3600, t // 60 % 60, t % 60)


def main(path):
    rnd = random.Random(480)
    wind = 1.2
    cloud = 0.0
    lines = []
    for t in range(START, END, STEP):
        h = t / 3600.0
        if t in EVENTS:
            lines.append("%s,%s,0.000V,0.000V,0.000V,0.000V" % (stamp(t), EVENTS[t]))
        if OFF[0] <= t < OFF[1]:
            continue
        # Clouds drift by and cut the panel voltage for a few minutes at a time.
        cloud = max(0.0, min(1.0, cloud + rnd.gauss(0, 0.04) - 0.01))
        sun = max(0.0, math.sin((h - 6.5) / 12.0 * math.pi))
        panel = 19.2 * sun * (1 - 0.55 * cloud) + rnd.gauss(0, 0.03)
        battery = 12.35 + 0.45 * (1 - math.exp(-(h - 8))) * (1 - 0.3 * cloud) + rnd.gauss(0, 0.004)
        temp_c = 4.0 + 9.0 * (h - 8) / 4 + 1.5 * sun * (1 - cloud) + rnd.gauss(0, 0.05)
        wind = max(0.0, min(5.0, wind + rnd.gauss(0, 0.12) + 0.02 * (1.6 - wind)))
        values = (battery, panel, temp_c * 0.01, wind)
        lines.append(stamp(t) + ",G," + ",".join("%.3fV" % v for v in values))
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "lb480_example.csv")
