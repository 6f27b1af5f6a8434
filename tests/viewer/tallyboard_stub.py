#!/usr/bin/env python3
# Stands in for the review tool in tests. Records its arguments as raw bytes
# (NUL-separated) in ORV_STUB_RECORD/<id>.args, waits ORV_STUB_DELAY seconds
# and, when ORV_STUB_HOLD names a file, until that file exists (60 s at most),
# marks <id>.done and exits with ORV_STUB_STATUS.
import os
import sys
import time

record = os.environ.get("ORV_STUB_RECORD", "")
name = os.path.join(record, "%d-%d" % (os.getpid(), time.time_ns()))
if record:
    with open(name + ".tmp", "wb") as out:
        out.write(b"\0".join(os.fsencode(arg) for arg in sys.argv[1:]))
    os.rename(name + ".tmp", name + ".args")
time.sleep(float(os.environ.get("ORV_STUB_DELAY", "0")))
hold = os.environ.get("ORV_STUB_HOLD", "")
for _ in range(6000):
    if not hold or os.path.exists(hold):
        break
    time.sleep(0.01)
if record:
    open(name + ".done", "wb").close()
sys.exit(int(os.environ.get("ORV_STUB_STATUS", "0")))
