"""A script that uses the package's public interface with types, for mypy --strict
(test_typing.py): it must pass, and each line of misuse.py must fail."""
import datetime
import pathlib
import sys
from typing import Any, List

import numpy as np
import numpy.typing as npt
import xarray as xr

import ddf


def main(folder: pathlib.Path) -> None:
    name = folder / "T_2025"
    with ddf.create(name, "2025-01-01", "10s", 360, [{"name": "Battery", "unit": "V"}],
                    site="Lake hut") as ds:
        ds.write("Battery", np.arange(360.0), 0)
        ds.write(1, [1.0, 2.0], start=np.datetime64("2025-01-01T00:10"))
    ddf.create(folder / "T_2026", like=name, year=2026, overwrite=True).close()
    with ddf.open(name) as ds:
        values: npt.NDArray[np.floating[Any]] = ds.read(1, "2025-01-01T00:10", 100, dtype=np.float32)
        times: npt.NDArray[np.datetime64] = ds.times(0, 10, strict=True)
        view: ddf.ChannelView = ds["Battery"]
        unit: str = view.unit
        first: float = float(view[0])
        part: npt.NDArray[np.floating[Any]] = view[10:20]
        count: int = len(view) + len(ds) + ds.slot(datetime.datetime(2025, 1, 1, 0, 5))
        numbers: List[int] = list(ds.channels.keys())
        channel: ddf.Channel = ds.channels[1]
        x: xr.Dataset = ds.to_xarray(tz="+01:00")
        frame = ds.to_pandas(["Battery"], start=0, stop=10)
        step: np.timedelta64 = ds.sampling
        start: np.datetime64 = ds.start
        print(values.size, times[0], unit, first, part.size, count, numbers, channel.code,
              x.sizes, len(frame), step, start, ds.header["site"])
    lazy: xr.Dataset = xr.open_dataset(str(name) + ".ddf", engine=ddf.DdfBackend,
                                       mask_and_scale=False)
    years: xr.Dataset = ddf.open_station(folder / "T", chunks={"time": 8640}, tz="UTC")
    print(lazy.sizes, years.sizes)
    try:
        ddf.open(folder / "nowhere")
    except FileNotFoundError as e:
        assert isinstance(e, ddf.DdfError)
        code: int = e.status
        print(code, e.status_name, e.errno, ddf.status.HEADER_MISSING, ddf.status.text(code))


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]))
