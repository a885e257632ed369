#!/usr/bin/env python3
"""The Windows installer under Wine, in a fresh prefix.

Usage: installer_checks.py INSTALLER OLDER_INSTALLER HOST_TEST_EXE WORK_DIR JUNIT_XML

The Wine prefix in the environment (WINEPREFIX) is a new one that nothing has been installed
into. OLDER_INSTALLER is the same installer registering an older version. HOST_TEST_EXE is the
cross-built host-level test; its cases against the installed VST3 are written to
WORK_DIR/juce_host_test-installed.xml.

Each check is one JUnit case, and they run in this order, each ending with the uninstaller
found as Windows finds it (the "Apps & features" entry's UninstallString, run silently), after
which no file and no registry key or value of ours is left (and after the first, once Wine has
restarted as Windows would, nothing in the temporary folder either but the empty folder that
held the uninstaller's copy of itself):
- a silent install (/S) puts every file where it belongs, registers the uninstaller and the
  Start-menu entry; the installed vozuzi.exe runs; the host test loads the installed VST3;
- a silent install into a folder of the user's choosing (/D=) puts the programs there;
- installing the same version twice leaves one installation that works;
- installing over an older version replaces it: in the folder it was in, which the installer
  offers again, or in another folder, and then the older version's folder goes.
"""
import os
import subprocess
import sys
import traceback
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winesession  # noqa: E402
from winesession import WINE, settle  # noqa: E402

PRODUCT = "Vozuzi Davaz"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + PRODUCT
OURS = ("vozuzi", "ridided")  # any path, key or value naming either is ours

PROGRAMS = r"C:\Program Files" + "\\" + PRODUCT
VST3_DLL = r"C:\Program Files\Common Files\VST3\Vozuzi Davaz.vst3\Contents\x86_64-win\Vozuzi Davaz.vst3"
START_MENU = r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Vozuzi Davaz.lnk"
PROGRAM_FILES = (PRODUCT + ".exe", "vozuzi.exe", "README.txt", "LICENSE.txt", "Uninstall.exe")
CUSTOM = r"C:\Audio Tools"


def wine(args, timeout=300):
    return subprocess.run([WINE] + args, capture_output=True, timeout=timeout)


def unix(path):
    """The Unix path of a path on the prefix's drive C."""
    assert path[:3].upper() == "C:\\", path
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", *path[3:].split("\\"))


def registry_value(key, name):
    result = wine(["reg", "query", key, "/v", name])
    if result.returncode != 0:
        return None
    for line in result.stdout.decode(errors="replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0].lower() == name.lower():
            return parts[2]
    return None


def registry_text():
    """The whole registry as the server writes it out when it ends."""
    settle()
    winesession.stop()
    text = ""
    for name in ("system.reg", "user.reg", "userdef.reg"):
        with open(os.path.join(os.environ["WINEPREFIX"], name), encoding="utf-8", errors="replace") as f:
            text += f.read()
    winesession.start()
    return text


def in_temporary_folder(path):
    parts = path.lower().split(os.sep)
    return (parts[:2] == ["windows", "temp"] or (len(parts) > 2 and parts[0] == "users" and parts[2] == "temp")
            or (len(parts) > 4 and parts[0] == "users" and parts[2:5] == ["appdata", "local", "temp"]))


def files():
    root = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    found = set()
    for folder, dirs, names in os.walk(root):
        for name in dirs + names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def install(installer, folder=None):
    # /D= takes the rest of the command line as it is, spaces and all, unquoted. Wine joins its
    # arguments with spaces and quotes those with a space, so the folder goes in word by word.
    args = [installer, "/S"] + (("/D=" + folder).split(" ") if folder else [])
    result = wine(args)
    settle()
    assert result.returncode == 0, ("installer", result.returncode, result.stderr[-2000:])


def check_installed(folder, version):
    for name in PROGRAM_FILES:
        assert os.path.isfile(unix(folder + "\\" + name)), folder + "\\" + name + " is missing"
    assert os.path.isfile(unix(VST3_DLL)), VST3_DLL + " is missing"
    assert os.path.isfile(unix(START_MENU)), START_MENU + " is missing"
    expected = {"DisplayName": PRODUCT, "DisplayVersion": version, "Publisher": "Ridided Studios",
                "InstallLocation": folder, "UninstallString": '"%s\\Uninstall.exe"' % folder}
    for name, value in expected.items():
        got = registry_value(UNINSTALL_KEY, name)
        assert got == value, (name, got, value)
    result = wine([unix(folder + "\\vozuzi.exe"), "info"])
    assert result.returncode == 0 and PRODUCT.encode() in result.stdout, (result.returncode, result.stderr[-500:])


def uninstall_through_registry():
    """Runs the uninstaller the way "Apps & features" does: the UninstallString, silently."""
    command = registry_value(UNINSTALL_KEY, "QuietUninstallString")
    assert command, "no QuietUninstallString"
    plain = registry_value(UNINSTALL_KEY, "UninstallString")
    assert command == plain + " /S", (command, plain)
    program = plain.strip('"')
    result = wine([unix(program), "/S"])
    settle()
    assert result.returncode == 0, ("uninstaller", result.returncode)


class Checks:
    def __init__(self, installer, older, host_test, work):
        self.installer, self.older, self.host_test, self.work = installer, older, host_test, work
        self.cases = []
        self.pristine_files = files()
        self.pristine_registry = registry_text()

    def check(self, name, function):
        try:
            function()
            self.cases.append((name, None))
            print("passed: " + name, file=sys.stderr)
        except Exception:  # any failure fails just this check; the next starts from a clean prefix
            self.cases.append((name, traceback.format_exc()))
            print("FAILED: " + name + "\n" + traceback.format_exc(), file=sys.stderr)
            self.clean_up()

    def clean_up(self):
        if registry_value(UNINSTALL_KEY, "UninstallString"):
            try:
                uninstall_through_registry()
            except Exception:
                pass

    def nothing_left(self, restart=False):
        # The uninstaller runs as a copy of itself in the temporary folder, which Windows deletes
        # when it restarts (the empty folder that held it stays there, as on Windows): with
        # `restart`, Wine restarts as Windows would and the temporary folder has to be as before
        # but for that folder.
        if restart:
            subprocess.run([WINE, "wineboot", "-r"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300)
            settle()
            temporary = sorted(path for path in files() - self.pristine_files
                               if in_temporary_folder(path) and not os.path.basename(path).startswith("~nsu"))
            assert not temporary, "left in the temporary folder after a restart: %s" % temporary[:20]
        left = sorted(path for path in files() - self.pristine_files if not in_temporary_folder(path))
        assert not left, "left behind: %s" % left[:20]
        ours = sorted(path for path in files() if any(word in path.lower() for word in OURS))
        assert not ours, "left behind: %s" % ours[:20]
        registry = registry_text()
        found = [line for line in registry.splitlines() if any(word in line.lower() for word in OURS)]
        assert not found, "registry entries left: %s" % found[:10]
        before = {line for line in self.pristine_registry.splitlines() if line.startswith("[")}
        after = {line for line in registry.splitlines() if line.startswith("[")}
        new_keys = sorted(line for line in after - before if "PendingFileRename" not in line)
        # Keys Wine itself makes on first use of a program are not ours; none may name us (above).
        print("registry keys that Wine added: %d" % len(new_keys), file=sys.stderr)

    # --- the checks ---------------------------------------------------------------------------

    def default_install(self):
        install(self.installer)
        check_installed(PROGRAMS, version_of(self.installer))
        # The host-level test loads the VST3 from where the installer put it.
        report = os.path.join(self.work, "juce_host_test-installed.xml")
        if os.path.exists(report):
            os.remove(report)
        env = dict(os.environ, VOZUZI_VST3_BUNDLE=VST3_DLL)
        windows_report = wine(["winepath", "-w", report]).stdout.decode().strip()
        result = subprocess.run([WINE, self.host_test, "--gtest_output=xml:" + windows_report], env=env,
                                capture_output=True, timeout=600)
        sys.stderr.write(result.stdout.decode(errors="replace")[-3000:])
        assert result.returncode == 0, "the host test failed against the installed VST3"
        uninstall_through_registry()
        self.nothing_left(restart=True)

    def chosen_folder(self):
        install(self.installer, CUSTOM)
        check_installed(CUSTOM, version_of(self.installer))
        assert not os.path.exists(unix(PROGRAMS)), "the default folder was made too"
        uninstall_through_registry()
        self.nothing_left()

    def same_version_twice(self):
        install(self.installer)
        install(self.installer)
        check_installed(PROGRAMS, version_of(self.installer))
        uninstall_through_registry()
        self.nothing_left()

    def over_an_older_version(self):
        # Into the folder the older version was installed in, which the installer offers again.
        install(self.older, CUSTOM)
        check_installed(CUSTOM, version_of(self.older))
        install(self.installer)
        check_installed(CUSTOM, version_of(self.installer))
        uninstall_through_registry()
        self.nothing_left()
        # Into another folder: the older version's goes.
        install(self.older, CUSTOM)
        install(self.installer, PROGRAMS)
        check_installed(PROGRAMS, version_of(self.installer))
        assert not os.path.exists(unix(CUSTOM)), "the older version's folder is still there"
        uninstall_through_registry()
        self.nothing_left()


def version_of(installer):
    # vozuzi-davaz-VERSION-windows-x64-setup.exe
    return os.path.basename(installer).split("-")[2]


def main():
    installer, older, host_test, work, report = (os.path.abspath(a) for a in sys.argv[1:6])
    os.makedirs(work, exist_ok=True)
    winesession.start()
    checks = Checks(installer, older, host_test, work)
    checks.check("silent_install_puts_everything_in_place_and_uninstalls", checks.default_install)
    checks.check("install_into_a_chosen_folder_and_uninstall", checks.chosen_folder)
    checks.check("install_the_same_version_twice", checks.same_version_twice)
    checks.check("install_over_an_older_version", checks.over_an_older_version)
    winesession.stop()

    suite = ET.Element("testsuite", name="windows_installer", tests=str(len(checks.cases)),
                       failures=str(sum(1 for _, f in checks.cases if f)))
    for name, failure in checks.cases:
        case = ET.SubElement(suite, "testcase", classname="windows_installer", name=name)
        if failure:
            ET.SubElement(case, "failure", message=failure.strip().splitlines()[-1]).text = failure
    ET.ElementTree(suite).write(report, encoding="utf-8", xml_declaration=True)
    return 1 if any(f for _, f in checks.cases) else 0


if __name__ == "__main__":
    sys.exit(main())
