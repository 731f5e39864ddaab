"""Prints where, below an installation prefix, this interpreter finds
packages: the directory `cmake --install` puts the ravo package in.
    python3 install_dir.py PREFIX"""

import sys
import sysconfig

prefix = sys.argv[1].rstrip("/") or "/"
version = f"{sys.version_info[0]}.{sys.version_info[1]}"
default_scheme = getattr(sysconfig, "get_default_scheme", lambda: "")()
if default_scheme == "posix_local":
    # Debian's interpreter reads /usr/lib/python3/dist-packages for the
    # system prefix and lib/pythonX.Y/dist-packages below /usr/local.
    print("lib/python3/dist-packages" if prefix == "/usr" else f"lib/python{version}/dist-packages")
else:
    purelib = sysconfig.get_path("purelib", vars={"base": prefix, "platbase": prefix})
    print(purelib[len(prefix):].lstrip("/") if purelib.startswith(prefix) else f"lib/python{version}/site-packages")
