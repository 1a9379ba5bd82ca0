#!/usr/bin/python3
"""Holds the collection archive's export to Python's zipfile writing the same entries.

The export of a collection of many small entries (CollectionArchiveBench.cpp,
BM_CollectionArchiveExportSmallEntries: structures of a 10 x 10-vertex mesh and a 16³ float
image each, three entries a structure and the root metadata) is timed against zipfile writing
the entries of the archive that export wrote, read into memory beforehand, with ZIP_DEFLATED at
zlib's default level, the export's own. Both write a new file into the same temporary folder;
ours also encodes the metadata, STL and NIfTI bytes it deflates, which zipfile is handed ready.
Both run on one thread pinned to one core (zipfile has no threads), interleaved round by round,
with the processor and the load printed (../peer_rounds.py). Agreement first: the export's
archive holds the same entries as zipfile's, each reading back the same through zipfile, and
passes `unzip -t` where unzip is installed. Needs only python3; run outside CI:

    bench/io/archive_export_against_zipfile.py build-test/bin/io_archive_bench [rounds] [structures]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import peer_rounds  # noqa: E402

BENCHMARK = "BM_CollectionArchiveExportSmallEntries"


def zipfile_seconds(source, target):
    """zipfile's time to write the entries of `source`, read into memory first, into `target`,
    in a process of its own pinned like ours."""
    code = ("import sys, time, zipfile\n"
            f"source = zipfile.ZipFile({str(source)!r})\n"
            "entries = [(name, source.read(name)) for name in source.namelist()]\n"
            "start = time.perf_counter()\n"
            f"with zipfile.ZipFile({str(target)!r}, 'w', zipfile.ZIP_DEFLATED) as archive:\n"
            "    for name, data in entries:\n"
            "        archive.writestr(name, data)\n"
            "print(time.perf_counter() - start)")
    return float(peer_rounds.run_pinned([sys.executable, "-c", code], 1).strip())


def main():
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    structures = int(sys.argv[3]) if len(sys.argv) > 3 else 22000
    with tempfile.TemporaryDirectory() as folder:
        ours = Path(folder) / "export.zip"
        theirs = Path(folder) / "zipfile.zip"
        env = dict(os.environ, RIVIZED_BENCH_KEEP_ARCHIVE=str(ours))
        subprocess.run([program, f"--benchmark_filter=^{BENCHMARK}/{structures}$"], env=env, check=True,
                       capture_output=True)
        zipfile_seconds(ours, theirs)
        with zipfile.ZipFile(ours) as exported, zipfile.ZipFile(theirs) as written:
            names = exported.namelist()
            inflated = sum(info.file_size for info in exported.infolist())
            if exported.testzip() is not None or names != written.namelist() or any(
                    exported.read(name) != written.read(name) for name in names):
                sys.exit("the export's archive and zipfile's differ")
        if shutil.which("unzip"):
            subprocess.run(["unzip", "-tq", str(ours)], check=True, capture_output=True)
        print(f"{len(names)} entries, {inflated / 1e6:.0f} MB inflated; "
              f"archives of {ours.stat().st_size / 1e6:.1f} MB (ours) and {theirs.stat().st_size / 1e6:.1f} MB "
              "(zipfile)")
        peer_rounds.interleave([(f"{structures} structures, 1 thread",
                                 lambda: peer_rounds.benchmark_seconds(program, BENCHMARK, structures, 1),
                                 lambda: zipfile_seconds(ours, theirs))], rounds)


if __name__ == "__main__":
    main()
