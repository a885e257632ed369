"""A Wine server of the checks' own for the prefix in WINEPREFIX, and waiting for its programs.

The first program of a new Wine server starts Wine's services (services.exe, winedevice.exe and
the like), which inherit that program's standard output and error and keep them open for as long
as the server lives: a caller that captures the first program's output would wait for its end
until the server stops. So a session starts with one program whose output goes nowhere.
"""
import os
import subprocess
import time

WINE = os.environ.get("VOZUZI_WINE", "/usr/lib/wine/wine64")
WINESERVER = os.environ.get("VOZUZI_WINESERVER", "/usr/lib/wine/wineserver")

# Wine's own long-running programs; everything else is a program of the checks.
SERVICES = ("services.exe", "winedevice.exe", "plugplay.exe", "svchost.exe", "rpcss.exe", "explorer.exe",
            "conhost.exe")


def start():
    """Starts a server that stays until stop(), with Wine's services running."""
    subprocess.run([WINESERVER, "-p"], check=True)
    subprocess.run([WINE, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)


def stop():
    """Ends the server and every program of the prefix; the server writes the registry out first."""
    subprocess.run([WINESERVER, "-k"], capture_output=True)
    subprocess.run([WINESERVER, "-w"], capture_output=True, timeout=300)


def programs():
    """The programs running in this prefix, Wine's services left out."""
    prefix = os.path.realpath(os.environ["WINEPREFIX"])
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                command = f.read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() not in environ and \
           ("WINEPREFIX=" + os.environ["WINEPREFIX"]).encode() not in environ:
            continue
        # A Windows program under Wine shows its Windows path as its command (C:\...\NAME.exe).
        if len(command) < 3 or command[1:3] != ":\\":
            continue
        name = command.rsplit("\\", 1)[-1].lower()
        if name not in SERVICES and not name.startswith("wine"):
            found.append(command)
    return found


def settle(timeout=300):
    """Waits until no program of the prefix runs any more (an uninstaller that goes on as a copy
    of itself after the program started has returned, for example)."""
    deadline = time.time() + timeout
    quiet_since = None
    while time.time() < deadline:
        if programs():
            quiet_since = None
        elif quiet_since is None:
            quiet_since = time.time()
        elif time.time() - quiet_since >= 0.5:
            return
        time.sleep(0.1)
    raise AssertionError("programs still running: %s" % programs())
