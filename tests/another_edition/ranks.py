#!/usr/bin/env python3
# The ranked lines a results text must hold for one results CSV, worked out
# here on their own: votes averaged in exact decimals, the bonus added,
# rounded to tenths with halves away from zero, equal points sharing a rank
# and the next rank skipping, ties marked "=".
import csv
import sys
from decimal import ROUND_HALF_UP, Decimal


def number(text, comma):
    text = text.strip()
    return Decimal(text.replace(",", ".") if comma else text)


def ranked_lines(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        data = f.read()
    head = data.splitlines()[0]
    sep = max(",;\t", key=head.count)
    rows = list(csv.reader(data.splitlines(), delimiter=sep))
    names = [h.strip().lower() for h in rows[0]]

    def col(*keys):
        return next((i for i, n in enumerate(names) if n in keys), None)

    author, song = col("author", "artist"), col("song", "track")
    points, bonus, dq = col("points"), col("bonus"), col("disqualified")
    votes = [i for i, n in enumerate(names) if n.startswith("vote")]
    entries = []
    for r in rows[1:]:
        if not r or (dq is not None and r[dq].strip()):
            continue
        if points is not None:
            p = number(r[points], sep == ";")
        else:
            given = [number(r[i], sep == ";") for i in votes if r[i].strip()]
            p = sum(given) / len(given)
        if bonus is not None and r[bonus].strip():
            p += number(r[bonus], sep == ";")
        p = p.quantize(Decimal("0.1"), rounding=ROUND_HALF_UP)
        entries.append((p, r[song].strip(), r[author].strip()))
    entries.sort(key=lambda e: -e[0])  # stable: the file's order among equals
    ranks = []
    for i, e in enumerate(entries):
        ranks.append(ranks[-1] if i and e[0] == entries[i - 1][0] else i + 1)
    for i, (p, s, a) in enumerate(entries):
        tie = ranks.count(ranks[i]) > 1
        print(f"{'=' if tie else ''}{ranks[i]}. {s} by {a}  {p}")


ranked_lines(sys.argv[1])
