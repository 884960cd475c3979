"""Prints where the Python package goes under an install prefix, relative to
it when it lies below: of the site-packages folders that this interpreter
searches (its site module's list, its user folder and sys.path), the one
below the prefix with the fewest levels below it, the first of those in the
interpreter's order; under a prefix it does not search, its scheme for a
prefix install (lib/python3.X/site-packages on POSIX), which PYTHONPATH must
then name. A second line says which of the two it was.

    python3 install_dir.py <prefix>
"""
import os
import site
import sys
import sysconfig


def searched():
    folders = list(site.getsitepackages()) if hasattr(site, "getsitepackages") else []
    if site.ENABLE_USER_SITE and hasattr(site, "getusersitepackages"):
        folders.append(site.getusersitepackages())
    folders += [p for p in sys.path if p.endswith(("site-packages", "dist-packages"))]
    return folders


def main(prefix):
    prefix = os.path.realpath(prefix)
    below = []
    for folder in searched():
        real = os.path.realpath(folder)
        if real.startswith(prefix.rstrip(os.sep) + os.sep):
            below.append(os.path.relpath(real, prefix))
    if below:
        print(min(below, key=lambda rel: rel.count(os.sep)))
        print("searched")
        return
    scheme = "nt" if os.name == "nt" else "posix_prefix"
    path = sysconfig.get_path("platlib", scheme, vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(path, prefix))
    print("not searched")


if __name__ == "__main__":
    main(sys.argv[1])
