"""ddf check --output read by Debian's node exporter through its text-file collector, as a
station's timer leaves it: every ddf family typed, no scrape error, and the same series on
both sides of New Year. The node exporter runs on 127.0.0.1 on a free port, started here (its
service need not run); the test is skipped where the package is missing."""
import datetime as dt
import os
import shutil
import socket
import subprocess
import time
import urllib.request

import pytest

import exposition
import stations

EXPORTER = shutil.which("prometheus-node-exporter") or "/usr/bin/prometheus-node-exporter"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def exporter(tmp_path):
    """(the text-file folder, a function that scrapes the exporter's metrics)."""
    if not os.access(EXPORTER, os.X_OK):
        pytest.skip("prometheus-node-exporter not found: apt-get install prometheus-node-exporter")
    folder = tmp_path / "textfile"
    folder.mkdir()
    for _ in range(5):
        port = free_port()
        proc = subprocess.Popen([EXPORTER, f"--web.listen-address=127.0.0.1:{port}", "--collector.disable-defaults",
                                 "--collector.textfile", f"--collector.textfile.directory={folder}"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        url = f"http://127.0.0.1:{port}/metrics"
        deadline = time.monotonic() + 20
        while proc.poll() is None and time.monotonic() < deadline:
            try:
                urllib.request.urlopen(url, timeout=2).read()
                break
            except OSError:
                time.sleep(0.05)
        if proc.poll() is None:
            break
        proc.wait()  # the port was taken meanwhile: another one
    else:
        pytest.fail("the node exporter did not start: " + proc.stderr.read().decode(errors="replace"))

    def scrape():
        with urllib.request.urlopen(url, timeout=10) as r:
            return exposition.parse(r.read())
    try:
        yield folder, scrape
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def test_metrics_through_the_node_exporter_over_new_year(exporter, tmp_path):
    folder, scrape = exporter
    programs = stations.Programs()
    (tmp_path / "st").mkdir()
    base = programs.station(tmp_path / "st" / "ST1", [2025, 2026], names=("Batt", "Solar", "T"),
                            first=dt.datetime(2025, 12, 31, 20, 0), last=dt.datetime(2026, 1, 1, 0, 4))
    seen = []
    for now in ("2025-12-31T23:55:00", "2026-01-01T00:05:00"):
        st, out, err = programs.run("check", base, "--now", now, "--days", "1", "--min", "Batt=11.8", "--min", "1=11",
                                    "--max", "T=40", "--format", "prometheus", "--output", folder / "st1.prom",
                                    cwd=tmp_path / "st" if now.startswith("2026") else None)
        assert st == 0, out + err
        fams = scrape()
        assert exposition.value(fams, "node_textfile_scrape_error") == 0
        ddf = {name: fam for name, fam in fams.items() if name.startswith("ddf_")}
        assert all(fam["type"] == "gauge" and fam["help"] for fam in ddf.values()), ddf
        assert exposition.value(fams, "ddf_check_status", station="ST1") == 0
        assert exposition.value(fams, "ddf_limit_min", station="ST1", channel="1", name="Batt", unit="V") == 11.8
        info = {dict(k)["dataset"]: dict(k)["path"] for k in ddf["ddf_dataset_info"]["samples"]}
        seen.append((exposition.series(ddf, skip=("ddf_dataset_info",)), info))
    (before, info_before), (after, info_after) = seen
    assert before == after
    assert len(before) == 19
    # The year and the path are only in the info series, the path absolute.
    assert info_before == {"ST1_2025": str(tmp_path / "st" / "ST1_2025")}
    assert info_after == {"ST1_2025": str(tmp_path / "st" / "ST1_2025"), "ST1_2026": str(tmp_path / "st" / "ST1_2026")}
