#!/usr/bin/env python3
"""Plots one day of a DDF data set with matplotlib: every channel in a panel of its own, the
time axis held to the part of the day that has samples, gaps left as breaks in the line.

    PYTHONPATH=build/python python3 examples/plot_day.py [NAME] [DAY] [OUT.png]

Defaults: the demo's data set out-demo/LB480_2025, the day 2025-03-05, out-demo/day.png.
"""
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.dates as mdates  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import ddf  # noqa: E402


def main(name="out-demo/LB480_2025", day="2025-03-05", out="out-demo/day.png"):
    start = np.datetime64(day, "D")
    with ddf.open(name) as ds:
        frame = ds.to_pandas(start=start, stop=start + np.timedelta64(1, "D"))
        units = {c.name or c.number: c.unit for c in ds.channels}
        site = ds.header["site"]
    defined = frame.dropna(how="all")
    if defined.empty:
        sys.exit(f"{name}: no samples on {day}")
    frame = frame.loc[defined.index[0]:defined.index[-1]]

    fig, axes = plt.subplots(len(frame.columns), 1, sharex=True, figsize=(9, 2 * len(frame.columns)))
    for ax, column in zip(np.atleast_1d(axes), frame.columns):
        ax.plot(frame.index, frame[column], linewidth=0.8)
        ax.set_ylabel(f"{column} [{units.get(column, '')}]")
        ax.grid(True, alpha=0.3)
    ax.xaxis.set_major_formatter(mdates.DateFormatter("%H:%M"))
    ax.set_xlabel(f"{day} (time of the logger)")
    fig.suptitle(f"{site or name}, {day}")
    fig.tight_layout()
    fig.savefig(out, dpi=100)
    print(f"Plot written to {out}")


if __name__ == "__main__":
    main(*sys.argv[1:])
