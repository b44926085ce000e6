"""Times PyYAML's C loader and dumper on one file: prints the best load+dump seconds of N runs."""
import sys
import time

import yaml

path, runs = sys.argv[1], int(sys.argv[2])
text = open(path, encoding="utf-8").read()
best = None
for _ in range(runs):
    start = time.perf_counter()
    data = yaml.load(text, Loader=yaml.CLoader)
    yaml.dump(data, Dumper=yaml.CDumper, allow_unicode=True, sort_keys=False)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print("%.4f" % best)
