"""Runs one pytest suite for CTest: exit 77 (skipped) when pytest is missing or
when every test of the suite skipped itself, with the reasons printed."""

import sys

SKIPPED = 77


class Tally:
    """Counts outcomes, so that a suite that only skipped is not reported as passed."""

    def __init__(self):
        self.ran = 0
        self.skipped = 0

    def pytest_runtest_logreport(self, report):
        if report.when == "call" or (report.when == "setup" and report.outcome != "passed"):
            if report.outcome == "skipped":
                self.skipped += 1
            else:
                self.ran += 1


def main():
    try:
        import pytest
    except ImportError:
        print("skipped: pytest is not installed for", sys.executable, "(apt-get install python3-pytest)")
        return SKIPPED
    tally = Tally()
    # The cluster's event loop library warns about its own deprecated call.
    status = pytest.main(["-q", "-rs", "-p", "no:cacheprovider", "-W", "ignore:make_current is deprecated:DeprecationWarning",
                          *sys.argv[1:]], plugins=[tally])
    if status == 0 and tally.ran == 0 and tally.skipped > 0:
        status = SKIPPED
    return status


# Worker processes started by the "spawn" method import this file again as
# their main module: only the first process runs the suite.
if __name__ == "__main__":
    sys.exit(main())
