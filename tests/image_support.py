"""Shared by the disk image tests: the fixtures' manifest, a scratch
directory per case with its own copy of the program and of one image, runs
of the real program with drive C: mapped to that image, and the image read
back as users and their tools see it (mtools, fsck.fat -n).

Every image test script is run as: script.py <vusk> <source-dir> <images-dir>."""
import contextlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import image_bytes  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "vusk"
SOURCE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "."
IMAGES = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else "disk_images"
EXAMPLES = os.path.join(SOURCE, "examples", "c")

IN_USE = b"the image is in use: close the emulator or eject the disk"
# The command-line import of README's walk-through, with the current
# directory given inside the image instead of by the shell.
CD = ["--cd", "c:\\hvq"]
IMPORT = ["-C", "-Lc:\\hvq\\log\\today.log", "smpl"]

# mtools and fsck.fat: /usr/sbin, 8.3 names, no user configuration.
TOOLS_ENV = {"PATH": "/usr/bin:/bin:/usr/sbin:/sbin", "LC_ALL": "C", "MTOOLS_NO_VFAT": "1",
             "MTOOLS_SKIP_CHECK": "1", "MTOOLSRC": "/dev/null"}


class Image:
    """One row of the manifest images.tsv."""

    def __init__(self, row):
        self.file, self.container, self.notes, self.expected, offset, self.root = row
        self.offset = 0 if offset == "-" else int(offset)
        self.path = os.path.join(IMAGES, self.file)

    def __repr__(self):
        return self.file


def manifest():
    path = os.path.join(IMAGES, "images.tsv")
    if not os.path.exists(path):
        raise unittest.SkipTest("no %s: tests/make_images.sh makes it (the disk_images_made test)" % path)
    with open(path, encoding="utf-8") as f:
        return [Image(line.rstrip("\n").split("\t")) for line in f if line.strip() and not line.startswith("#")]


def images(expected_prefix):
    """The manifest's images of one kind; VUSK_IMAGES=only:A,B or except:A,B
    narrows them, so that a ctest entry of its own can name one group."""
    how, _, names = os.environ.get("VUSK_IMAGES", "except:").partition(":")
    chosen = set(names.split(",")) - {""}
    if how not in ("only", "except"):
        raise AssertionError("VUSK_IMAGES=%s: only:NAMES or except:NAMES" % os.environ["VUSK_IMAGES"])
    listed = manifest()
    missing = chosen - {image.file for image in listed}
    if missing:
        raise AssertionError("VUSK_IMAGES names images the manifest lacks: %s" % ", ".join(sorted(missing)))
    return [image for image in listed if image.expected.startswith(expected_prefix)
            and (image.file in chosen) == (how == "only")]


def tree():
    """The example drive's files: {DOS path in upper case: bytes}."""
    files = {}
    for directory, _, names in os.walk(EXAMPLES):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                files["\\" + os.path.relpath(path, EXAMPLES).replace("/", "\\").upper()] = f.read()
    return files


@contextlib.contextmanager
def scratch_directory():
    """A Scratch, removed with everything in it at the end."""
    scratch = Scratch()
    try:
        yield scratch
    finally:
        shutil.rmtree(scratch.base, ignore_errors=True)


class Scratch:
    """A scratch directory: bin/vusk (a copy, so that the program's
    directory holds no VUSK.CFG of another test), an empty home, and work/,
    where the images are copied and the program starts."""

    def __init__(self):
        self.base = tempfile.mkdtemp(prefix="vusk-image-")
        self.bin = os.path.join(self.base, "bin")
        self.home = os.path.join(self.base, "home")
        self.work = os.path.join(self.base, "work")
        for d in (self.bin, self.home, self.work):
            os.mkdir(d)
        self.vusk = os.path.join(self.bin, "vusk")
        shutil.copy2(PROGRAM, self.vusk)

    def copy(self, image, name=None):
        """A copy of the fixture to work on; the fixture itself stays."""
        target = os.path.join(self.work, name or image.file)
        shutil.copyfile(image.path, target)
        return target

    def host_drive(self):
        """README's example drive as a host directory."""
        target = os.path.join(self.base, "c")
        shutil.copytree(EXAMPLES, target)
        return target

    def environment(self, drive, locale="C", **more):
        env = {"PATH": self.bin + ":/usr/bin:/bin", "LANG": locale, "LC_ALL": locale, "TERM": "xterm",
               "HOME": self.home, "TZ": "UTC", "VUSK_DRIVE_C": drive}
        env.update(more)
        return env

    def run(self, args, drive, cwd=None, locale="C", timeout=60, **more):
        return subprocess.run([self.vusk] + list(args), cwd=cwd or self.work,
                              env=self.environment(drive, locale, **more), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)



MADE_AT = re.compile(rb"; Made at \d{4}/\d\d/\d\d \d\d:\d\d:\d\d\r\n")


def comparable(data):
    """A saved file with its clock line ("; Made at ...") blanked out: two
    saves a second apart differ there and nowhere else."""
    return None if data is None else MADE_AT.sub(b"; Made at (time)\r\n", data, count=1)


def difference(expected, got):
    """The first differing bytes of two files, in context."""
    if got is None:
        return "no such file"
    if expected is None:
        return "a file where the host drive has none"
    at = next((i for i, (a, b) in enumerate(zip(expected, got)) if a != b), min(len(expected), len(got)))
    return "at byte %d of %d/%d: expected %r, got %r" % (at, len(expected), len(got), expected[at - 40:at + 40],
                                                         got[at - 40:at + 40])


def content(path):
    with open(path, "rb") as f:
        return f.read()


def journal(path):
    return os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".vusk-undo")


class Partition:
    """An image's FAT partition cut out as a flat file, for mtools and
    fsck.fat; cut again after every change of the image."""

    def __init__(self, path, image, where):
        self.flat = os.path.join(where, os.path.basename(path) + ".partition")
        with open(self.flat, "wb") as f:
            f.write(image_bytes.partition(path, image.container, image.offset))

    def bytes(self):
        with open(self.flat, "rb") as f:
            return f.read()

    def read(self, dos_path):
        """A file through mtype, or None when mtools finds none."""
        done = subprocess.run(["mtype", "-i", self.flat, "::" + dos_path.replace("\\", "/")], env=TOOLS_ENV,
                              capture_output=True)
        return done.stdout if done.returncode == 0 else None

    def fsck(self):
        """fsck.fat -n's verdict: (clean, its report)."""
        done = subprocess.run(["fsck.fat", "-n", self.flat], env=TOOLS_ENV, capture_output=True)
        return done.returncode == 0, (done.stdout + done.stderr).decode("utf-8", "replace")

    def entry(self, name):
        """The directory entry of the one file named name (8.3): its raw 32
        bytes."""
        fat = image_bytes.Fat(self.flat, 0)
        at = fat.find_entry(image_bytes.name11(name))
        with open(self.flat, "rb") as f:
            f.seek(at)
            return f.read(32)


def settings_entry(part):
    """Where the settings file's directory entry lies, and the 32 bytes
    before it (a long name's last piece, where it has one)."""
    at = image_bytes.Fat(part.flat, 0).find_entry(image_bytes.name11("SMPL.MAC"))
    with open(part.flat, "rb") as f:
        f.seek(at - 32)
        return at, f.read(32)


def outside(path, image, size):
    """The bytes of an image file outside its partition (headers, the
    partition table, other partitions, a VHD's footer): a save must leave
    them as they were. A grown image may grow, with zeros."""
    if image.container == "d88":
        return None
    with open(path, "rb") as f:
        data = f.read()
    return data[:image.offset], data[image.offset + size:].rstrip(b"\0")


def last_line(output):
    lines = [line for line in output.replace(b"\r\n", b"\n").split(b"\n") if line.strip()]
    return lines[-1] if lines else b""


def readme_step2():
    """README's step 2 command as its argument list, the program's name off."""
    from walkthrough import Walkthrough
    walk = Walkthrough(SOURCE)
    command = walk.commands(2)
    if len(command) != 1:
        raise AssertionError("README's step 2 gives %r, not one command" % command)
    return walk, shlex.split(command[0])[1:]
