"""Lines that mypy --strict must refuse (test_typing.py checks each is named)."""
import ddf

ddf.open(42, mode=3)  # refused: name
ddf.open("x", mode="w")  # refused: mode
ddf.create("x", length="10")  # refused: length
ddf.open("x").read(1, dtype=float, strict="yes")  # refused: strict
ddf.open("x").channels[1].unit + 1  # refused: unit
