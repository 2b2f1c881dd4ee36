"""Runs the package's tests against a build tree's module, for ctest: the
package's sources and the built module in a temporary folder with the entry
point python-can looks for, as an install would lay them out. Exits 77 (a
skip) when a library the package needs is missing."""
import importlib.util
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

NEEDED = ("numpy", "pandas", "can", "dask.dataframe", "distributed", "pytest")

missing = [name for name in NEEDED if importlib.util.find_spec(name.split(".")[0]) is None]
if missing:
    print(f"skipped: {', '.join(missing)} not installed (tools/install-test-needs installs them)")
    sys.exit(77)

here = pathlib.Path(__file__).resolve().parent
package = here.parent
with tempfile.TemporaryDirectory() as folder:
    site = pathlib.Path(folder)
    shutil.copytree(package / "morvatix", site / "morvatix", ignore=shutil.ignore_patterns("__pycache__"))
    for module in pathlib.Path(os.environ["MORVATIX_MODULE_DIR"]).glob("_morvatix*"):
        shutil.copy(module, site / "morvatix")
    info = site / "morvatix-0.dist-info"
    info.mkdir()
    (info / "METADATA").write_text("Metadata-Version: 2.1\nName: morvatix\nVersion: 0\n")
    (info / "entry_points.txt").write_text("[can.io.message_reader]\n.dt = morvatix.can_reader:CaptureReader\n")
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join([str(site), os.environ.get("PYTHONPATH", "")]))
    sys.exit(subprocess.call([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(here)],
                             env=environment, cwd=folder))
