"""Reads a day-list file with Python's csv module, as a user would without
the program: prints the seconds of the first read and of the best of
several, timed inside the script so that the interpreter's start is not
counted."""
import csv
import sys
import time


def main():
    path, repeats = sys.argv[1], int(sys.argv[2])
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        # latin-1 takes every byte as one character, as code page 437 text needs.
        with open(path, newline="", encoding="latin-1") as f:
            rows = list(csv.reader(f))
        times.append(time.perf_counter() - start)
        del rows
    print(f"{times[0]:.9f} {min(times):.9f}")


main()
