"""Counts the passed, failed and skipped cases of a ctest JUnit report (ctest --output-junit).

Prints the three numbers on one line. A test ctest skipped on purpose (a SKIP_RETURN_CODE or a
disabled test) counts as skipped; one it could not run counts as failed.
"""
import sys
import xml.etree.ElementTree as ET
passed = failed = skipped = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    skip = case.find("skipped")
    if case.find("failure") is not None or case.find("error") is not None:
        failed += 1
    elif skip is not None:
        message = skip.get("message", "")
        if "SKIP" in message or "Disabled" in message:
            skipped += 1
        else:
            failed += 1
    else:
        passed += 1
print(passed, failed, skipped)
