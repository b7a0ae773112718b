"""Runs the README's pandas recipe, as printed there, on a whole-run series export and checks
what an analyst gets: a wide table of numbers, one column per channel that recorded one.
Arguments: the export, the README."""
import csv
import math
import re
import sys

import pandas as pd

export, readme = sys.argv[1], sys.argv[2]
text = open(readme, encoding="utf-8").read()
recipe = re.search(r"In pandas:\s*```python\n(.*?)```", text, re.S)
assert recipe, "the README has a pandas recipe"
code = recipe.group(1)
assert '"battery.csv"' in code, code
scope = {}
exec(code.replace('"battery.csv"', repr(export)), scope)
s, wide = scope["s"], scope["wide"]

# What the file holds, read by the csv module alone: the numbers each channel has at a time.
numbers, texts = {}, 0
with open(export, encoding="utf-8", newline="") as f:
    for row in csv.DictReader(f):
        assert (row["value"] == "") != (row["text"] == ""), row  # a number or a text, never both
        if row["text"]:
            texts += 1
        elif row["time_utc"] and math.isfinite(float(row["value"])):
            numbers.setdefault(int(row["channel"]), {}).setdefault(row["time_utc"], []).append(float(row["value"]))

assert s["value"].dtype == "float64", s["value"].dtype
assert texts > 0 and s["text"].notna().sum() == texts, "the uptime texts are in the text column"
assert not wide.empty, "the pivot keeps the numbers"
assert set(wide.columns) == set(numbers), sorted(set(numbers) ^ set(wide.columns))
assert not {966, 967} & set(wide.columns)
# The four channels captioned "DS not deployed" stay four columns.
deployed = {203, 206, 210, 213} & set(numbers)
assert len(deployed) >= 2, deployed
for channel in (888, *sorted(deployed)):
    assert channel in numbers, channel
    for when, values in list(numbers[channel].items())[:50]:
        got = wide.loc[pd.Timestamp(when.rstrip("Z")), channel]
        assert math.isclose(got, sum(values) / len(values), rel_tol=1e-12), (channel, when, got, values)
print(f"{wide.shape[0]} times x {wide.shape[1]} channels")
